// The worker side of the web host (console/src/hosts/web/web_host.cpp), inside each program's
// module, which runs in a worker of its own (web/worker.js). Every wait of the program is a
// promise made here; a message from the page ends a wait (worker.js calls wake after handling
// it), and a timer ends a sleep. What the program shows goes to the page as messages, which
// needs no wait: frames go out while the program computes.
Module['suiteBridge'] = (function () {
  var channel = new MessageChannel();
  var resumeYield = null;
  var resumeWait = null;
  function post(message, transfer) {
    self.postMessage(message, transfer || []);
  }
  var bridge = {
    // Back at once after the worker's other tasks (the page's messages); no timer clamp.
    yieldToWorker: function () {
      return new Promise(function (resolve) {
        resumeYield = resolve;
        channel.port2.postMessage(0);
      });
    },
    // Until ms have passed or a message from the page has come.
    sleep: function (ms) {
      return new Promise(function (resolve) {
        var timer = setTimeout(function () {
          resumeWait = null;
          resolve();
        }, ms);
        resumeWait = function () {
          clearTimeout(timer);
          resolve();
        };
      });
    },
    waitForMessage: function () {
      return new Promise(function (resolve) { resumeWait = resolve; });
    },
    wake: function () {
      var resolve = resumeWait;
      resumeWait = null;
      if (resolve)
        resolve();
    },
    // Set by worker.js: the host has started and takes keys and controls from now on, each
    // call with the context given here.
    hostStarted: function (context) {},
    postFrame: function (pixels, width, height, palette, cursor) {
      post({ type: 'frame', pixels: pixels, width: width, height: height, palette: palette, cursor: cursor },
           [pixels.buffer, palette.buffer]);
    },
    // The mark's time in the worker's clock becomes one the page can compare with its own.
    postStatus: function (status) {
      status.mark = status.mark >= 0 ? performance.timeOrigin + status.mark : -1;
      post({ type: 'status', status: status });
    },
    postRecording: function (bytes) {
      post({ type: 'recording', bytes: bytes }, [bytes.buffer]);
    },
    // The run's journal (--journal), its text, once the run has ended.
    postJournal: function (text) {
      post({ type: 'journal', text: text });
    },
    // The speed in force, and the run's aspect option.
    postSettings: function (settings) {
      post({ type: 'settings', settings: settings });
    },
  };
  channel.port1.onmessage = function () {
    var resolve = resumeYield;
    resumeYield = null;
    if (resolve)
      resolve();
  };
  return bridge;
})();
