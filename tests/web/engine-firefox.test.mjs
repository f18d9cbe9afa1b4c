// The core flows in Debian's firefox-esr (Gecko).
import {coreFlows} from './flows.mjs';

coreFlows('firefox');
