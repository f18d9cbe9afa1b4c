#pragma once
// The Back-key rule, the same on every screen: Back (Escape) or Backspace
// hides the advertisement, asks the engine to end and ends the process with
// status 0 at once. Any other key does nothing. Every screen's key-release
// handler calls this.
void applyBackKeyRule(int keyCode);
