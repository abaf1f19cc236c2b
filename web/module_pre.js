// The page side of the web host (console/src/host/web_host.cpp), inside each program's module.
// Every wait of the program is a promise made here. A run the page has abandoned is marked
// dead: its promises never settle, so the suspended program is never resumed and is dropped
// with its module.
Module['suiteBridge'] = (function () {
  var channel = new MessageChannel();
  var resumeYield = null;
  var resumeKey = null;
  var bridge = {
    dead: false,
    // Back at once after the browser's other tasks (painting, key events); no timer clamp.
    yieldToBrowser: function () {
      return new Promise(function (resolve) {
        resumeYield = resolve;
        channel.port2.postMessage(0);
      });
    },
    sleep: function (ms) {
      return new Promise(function (resolve) {
        setTimeout(function () { if (!bridge.dead) resolve(); }, ms);
      });
    },
    waitForKey: function () {
      return new Promise(function (resolve) { resumeKey = resolve; });
    },
    keyArrived: function () {
      var resolve = resumeKey;
      resumeKey = null;
      if (resolve && !bridge.dead) resolve();
    },
  };
  channel.port1.onmessage = function () {
    var resolve = resumeYield;
    resumeYield = null;
    if (resolve && !bridge.dead) resolve();
  };
  return bridge;
})();
