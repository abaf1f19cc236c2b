// One run of one program, in a worker of its own. The page starts it with the program's name
// and arguments (and, for a replay, the journal to replay), sends the keys and the controls,
// and ends the run either by terminating the worker (at once) or with a stop, which the host
// takes at the run's next service point, so that the run's journal is complete. The program's
// module (<name>.wasm.gz, built with the web host, started by the runtime all programs share)
// runs here; what it shows comes back as messages (web/module_pre.js), and so do its output,
// its journal and its exit status.
'use strict';

let mod = null;
let host = 0;  // once the host has started, its context: keys and controls go straight to it
const early = [];  // keys typed before that, in order
// What the page set before the host started; the speed comes with the arguments (--speed).
const controls = { speed: null, paused: false, recording: false, mark: null, stop: false };

function applyControls() {
  if (controls.speed !== null)
    mod._web_set_speed(host, controls.speed);
  mod._web_set_paused(host, controls.paused ? 1 : 0);
  if (controls.recording)
    mod._web_set_recording(host, 1);
  if (controls.mark)
    mod._web_mark_at_polls(host, controls.mark.target, controls.mark.hold ? 1 : 0);
  if (controls.stop)
    mod._web_stop(host);
}

function hostStarted(context) {
  host = context;
  for (const code of early)
    mod._web_key(host, code);
  early.length = 0;
  applyControls();
}

function argvOf(args) {
  const encoder = new TextEncoder();
  const argv = mod._malloc(4 * (args.length + 1));
  args.forEach((arg, i) => {
    const bytes = encoder.encode(arg);
    const ptr = mod._malloc(bytes.length + 1);
    mod.HEAPU8.set(bytes, ptr);
    mod.HEAPU8[ptr + bytes.length] = 0;
    mod.HEAPU32[(argv >> 2) + i] = ptr;
  });
  mod.HEAPU32[(argv >> 2) + args.length] = 0;
  return argv;
}

// A replay's journal goes into a folder of its own, which becomes the working folder, so that
// the console's messages name it by the name the page gave it.
function putReplay(replay) {
  mod.FS.mkdir('/replay');
  mod.FS.writeFile('/replay/' + replay.name, replay.bytes);
  mod.FS.chdir('/replay');
}

// A file that the site holds compressed (gzip: web/site_programs.cmake), expanded. A server
// that sends a .gz file with a Content-Encoding of gzip, as some do, has had the browser expand
// it already.
async function expanded(file) {
  const response = await fetch(file);
  if (!response.ok)
    throw new Error(`${file}: ${response.status} ${response.statusText}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes[0] !== 0x1f || bytes[1] !== 0x8b)
    return bytes;
  return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
}

async function start(program, args, replay) {
  let status = null;
  try {
    const runtime = await expanded('runtime.js.gz');
    importScripts(URL.createObjectURL(new Blob([runtime], { type: 'text/javascript' })));
    let loadFailed;
    const failure = new Promise((resolve, reject) => { loadFailed = reject; });
    mod = await Promise.race([failure, self.suite_runtime({
      // The program's own module, for the runtime all programs share.
      instantiateWasm: (imports, receive) => {
        expanded(program + '.wasm.gz')
          .then((bytes) => WebAssembly.instantiate(bytes, imports))
          .then((result) => receive(result.instance), loadFailed);
        return {};
      },
      print: (text) => self.postMessage({ type: 'stdout', text }),
      printErr: (text) => self.postMessage({ type: 'stderr', text }),
    })]);
    mod.suiteBridge.hostStarted = hostStarted;
    if (replay)
      putReplay(replay);
    self.postMessage({ type: 'started' });
    status = await mod.ccall('main', 'number', ['number', 'number'], [args.length, argvOf(args)], { async: true });
  } catch (error) {
    self.postMessage({ type: 'end', crash: String(error && error.message || error) });
    return;
  }
  host = 0;
  self.postMessage({ type: 'end', status });
}

self.onmessage = (event) => {
  const message = event.data;
  switch (message.type) {
    case 'start':
      start(message.program, message.args, message.replay);
      return;
    case 'key':
      if (host)
        mod._web_key(host, message.code);
      else
        early.push(message.code);
      break;
    case 'speed':
      controls.speed = message.ops;
      if (host)
        mod._web_set_speed(host, message.ops);
      break;
    case 'speedKey':
      if (host)
        mod._web_speed_key(host, message.key);
      break;
    // A replay at its journal's pace again.
    case 'journalPace':
      if (host)
        mod._web_follow_journal_pace(host);
      break;
    // On to the next key poll (or hundred), paused there.
    case 'step':
      if (host)
        mod._web_step(host, message.hundred ? 1 : 0);
      break;
    case 'pause':
      controls.paused = message.paused;
      if (host)
        mod._web_set_paused(host, message.paused ? 1 : 0);
      break;
    case 'record':
      controls.recording = message.on;
      if (host)
        mod._web_set_recording(host, message.on ? 1 : 0);
      break;
    // Ends the run at its next service point, or in its wait for a key once the keys typed
    // before are taken: the run's journal is complete.
    case 'stop':
      controls.stop = true;
      if (host)
        mod._web_stop(host);
      break;
    case 'mark':
      controls.mark = { target: message.target, hold: message.hold };
      if (host)
        mod._web_mark_at_polls(host, message.target, message.hold ? 1 : 0);
      break;
  }
  // Whatever the program waits for may have come.
  if (mod)
    mod.suiteBridge.wake();
};
