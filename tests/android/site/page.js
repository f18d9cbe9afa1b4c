window.HueMunch = { background() {}, foreground() {}, back() {} };
