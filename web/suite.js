// The page: picks a program, runs it on a fresh module and canvas, paints its screen on every
// animation frame and says how the run ended. Each program is its own WebAssembly module
// (<name>.js + <name>.wasm, built with the web host); the page calls its main and learns the
// exit status when main returns.
'use strict';

(function () {
  const programs = window.SUITE_PROGRAMS || [];
  const descriptions = {
    vortelis: 'structure growth',
    maredune: 'field forming',
    talviren: 'particle interaction',
    quensari: 'vacuum quantum',
    pelloran: 'companion vacuum quantum',
  };
  const statusMeanings = {
    0: 'normal end',
    1: 'console failure',
    2: 'usage or host error',
    3: 'key script exhausted',
  };

  const picker = document.getElementById('program');
  const restartButton = document.getElementById('restart');
  const againButton = document.getElementById('again');
  const frame = document.getElementById('frame');
  const stateText = document.getElementById('state');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const focusHint = document.getElementById('focus-hint');

  const params = new URLSearchParams(location.search);
  // Extra host options, e.g. "--clock 45000.5" for a run with a fixed seed.
  const extraArgs = (params.get('args') || '').split(/\s+/).filter(Boolean);

  let run = null;  // the current run
  const factories = {};

  for (const name of programs) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = descriptions[name] ? name + ' (' + descriptions[name] + ')' : name;
    picker.appendChild(option);
  }

  function loadFactory(name) {
    if (!factories[name]) {
      factories[name] = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = name + '.js';
        script.onload = () => resolve(window['suite_' + name]);
        script.onerror = () => {
          delete factories[name];
          reject(new Error('cannot load ' + name + '.js'));
        };
        document.head.appendChild(script);
      });
    }
    return factories[name];
  }

  // A new canvas for every run: the old one keeps the old module's key handlers.
  function freshCanvas() {
    const old = document.getElementById('screen');
    const canvas = old.cloneNode(false);
    canvas.width = 640;
    canvas.height = 480;
    old.replaceWith(canvas);
    canvas.addEventListener('focus', () => { focusHint.hidden = true; });
    canvas.addEventListener('blur', () => { focusHint.hidden = !(run && run.running); });
    canvas.addEventListener('mousedown', () => canvas.focus());
    return canvas;
  }

  // The largest 4:3 box that fits, in whole multiples of 640x480 device pixels when at least
  // one fits, so that mode 12 and the text mode scale by whole numbers.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const main = frame.parentElement;
    const style = getComputedStyle(main);
    const reserve = (notice.hidden ? 0 : notice.offsetHeight + 8);
    const availW = main.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const availH = main.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) - reserve;
    const scale = Math.floor(Math.min(availW * dpr / 640, availH * dpr / 480));
    let width;
    if (scale >= 1) {
      width = 640 * scale / dpr;
    } else {
      width = Math.max(160, Math.min(availW, availH * 4 / 3));
    }
    frame.style.width = width + 'px';
    frame.style.height = (width * 3 / 4) + 'px';
    // On whole device pixels, so that a whole scale maps every pixel to the same number of dots.
    frame.style.transform = '';
    const box = frame.getBoundingClientRect();
    const dx = Math.round(box.left * dpr) / dpr - box.left;
    const dy = Math.round(box.top * dpr) / dpr - box.top;
    if (dx || dy)
      frame.style.transform = `translate(${dx}px, ${dy}px)`;
  }
  window.addEventListener('resize', layout);

  function paint(r, force) {
    const mod = r.module;
    const ptr = mod._web_render(force ? 1 : 0);
    if (!ptr)
      return false;
    const w = mod._web_width();
    const h = mod._web_height();
    if (r.canvas.width !== w || r.canvas.height !== h) {
      r.canvas.width = w;
      r.canvas.height = h;
    }
    // The image is a view of the module's memory, not a copy (a new view every time: the
    // memory's buffer changes when it grows).
    const pixels = new Uint8ClampedArray(mod.HEAPU8.buffer, ptr, w * h * 4);
    r.context.putImageData(new ImageData(pixels, w, h), 0, 0);
    r.paints++;
    return true;
  }

  function paintLoop(r) {
    const step = () => {
      if (!r.running)
        return;
      paint(r, false);
      r.frameRequest = requestAnimationFrame(step);
    };
    r.frameRequest = requestAnimationFrame(step);
  }

  function abandon() {
    if (!run)
      return;
    run.running = false;
    cancelAnimationFrame(run.frameRequest);
    if (run.module)
      run.module.suiteBridge.dead = true;
    run = null;
  }

  function argvOf(mod, args) {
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

  function showNotice(r) {
    let text;
    let failed = false;
    if (r.crash) {
      text = r.name + ' stopped: ' + r.crash;
      failed = true;
    } else {
      const meaning = statusMeanings[r.status] || 'unknown status';
      const message = r.messages.join(' ').trim();
      failed = r.status !== 0;
      text = r.name + ' has ended: exit status ' + r.status + ' (' + meaning + ')' +
          (message ? '. ' + message : '.');
    }
    noticeText.textContent = text;
    notice.classList.toggle('failed', failed);
    notice.hidden = false;
    stateText.textContent = 'ended';
    layout();
  }

  async function start(name) {
    abandon();
    notice.hidden = true;
    layout();
    if (!programs.includes(name)) {
      stateText.textContent = 'no program ' + name;
      return;
    }
    picker.value = name;
    const url = new URL(location.href);
    url.searchParams.set('program', name);
    history.replaceState(null, '', url);

    const r = {
      name, running: true, module: null, canvas: freshCanvas(), context: null,
      paints: 0, frameRequest: 0, status: null, crash: null, messages: [], startTime: 0,
      endTime: 0,
    };
    r.context = r.canvas.getContext('2d', { alpha: false });
    run = r;
    r.canvas.focus();
    stateText.textContent = 'loading ' + name + '…';

    let mod;
    try {
      const factory = await loadFactory(name);
      mod = await factory({
        print: (text) => console.log(name + ': ' + text),
        printErr: (text) => { r.messages.push(text); console.warn(name + ': ' + text); },
      });
    } catch (error) {
      if (run !== r)
        return;
      r.running = false;
      r.crash = String(error && error.message || error);
      showNotice(r);
      return;
    }
    if (run !== r) {
      mod.suiteBridge.dead = true;
      return;
    }
    r.module = mod;
    stateText.textContent = 'running ' + name;
    paintLoop(r);
    const args = [name, ...extraArgs];
    const argv = argvOf(mod, args);
    r.startTime = performance.now();
    try {
      r.status = await mod.ccall('main', 'number', ['number', 'number'], [args.length, argv], { async: true });
    } catch (error) {
      r.crash = String(error && error.message || error);
    }
    r.endTime = performance.now();
    if (run !== r)
      return;
    r.running = false;
    cancelAnimationFrame(r.frameRequest);
    if (!r.crash)
      paint(r, true);
    focusHint.hidden = true;
    showNotice(r);
  }

  picker.addEventListener('change', () => start(picker.value));
  restartButton.addEventListener('click', () => start(picker.value));
  againButton.addEventListener('click', () => start(picker.value));

  // For the browser tests and the benchmark.
  window.suite = {
    programs,
    start,
    get run() { return run; },
    stat(what) { return run && run.module ? run.module['_web_' + what]() : null; },
    markAtPolls(target) { run.module._web_mark_at_polls(target); },
    markTime() { return run.module._web_mark_time(); },
  };

  layout();
  const first = params.get('program') || programs[0];
  if (first)
    start(first);
  else
    stateText.textContent = 'no programs were built';
})();
