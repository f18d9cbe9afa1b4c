// The core flows in Debian's chromium.
import {coreFlows} from './flows.mjs';

coreFlows('chromium');
