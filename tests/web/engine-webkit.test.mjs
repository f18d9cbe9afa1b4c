// The core flows in WebKitGTK's MiniBrowser, WebKit as on every iPhone.
import {coreFlows} from './flows.mjs';

coreFlows('webkit');
