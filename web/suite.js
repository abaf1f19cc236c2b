// The page: picks a program and runs it in a Web Worker of its own (web/worker.js), paints the
// frames the worker posts on the animation frames, sends it the keys typed on the canvas and
// the controls of the bar (speed, pause, recording, stop), takes snapshots of the screen it
// shows, and says how the run ended. Restart and the picker terminate the worker: the run ends
// at once, whatever the program was doing, and the page's own thread never runs program code.
// Every run keeps a journal in its worker; a run that has ended or was stopped offers it as a
// link and a download, and a link or a journal file replays its run (web/journal_link.js).
// On a touch screen a tap on the screen is a key, and a keypad comes up at a numeric prompt.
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
    5: 'replay mismatch',
  };
  // Where the run's journal goes, in the worker's own file system; the host posts its text.
  const journalPath = '/run.journal';
  // The longest link offered: what Chromium's address bar still shows whole (its limit for a
  // URL it handles at all is 2 MiB). A longer journal is offered as a download only.
  let linkLimit = 32 * 1024;

  const $ = (id) => document.getElementById(id);
  const picker = $('program');
  const speedPicker = $('speed');
  const pauseButton = $('pause');
  const stopButton = $('stop');
  const snapshotButton = $('snapshot');
  const recordButton = $('record');
  const aspectPicker = $('aspect');
  const fitButton = $('fit');
  const fullscreenButton = $('fullscreen');
  const frame = $('frame');
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const stateText = $('state');
  const notice = $('notice');
  const noticeText = $('notice-text');
  const focusHint = $('focus-hint');
  const againButton = $('again');
  const linkButton = $('link');
  const downloadJournalButton = $('download-journal');
  const linkNote = $('link-note');
  const linkText = $('link-text');
  const journalPicker = $('journal-file');
  const noticePrograms = $('notice-programs');
  const keypad = $('keypad');
  const menuButton = $('menu');
  const controlsGroup = $('controls');

  const params = new URLSearchParams(location.search);
  // Extra host options, e.g. "--clock 45000.5" for a run with a fixed seed.
  const extraArgs = (params.get('args') || '').split(/\s+/).filter(Boolean);

  // ---- Speed: operations (the console's service units) a second; 0 is no limit. The run keeps
  // it (its --speed, the shared pacer's speed keys) and tells the page what is in force.

  // As --speed takes it: a whole number, in thousands (k) or millions (M) when it divides.
  function speedArgument(ops) {
    if (!ops)
      return 'full';
    if (ops % 1e6 === 0)
      return ops / 1e6 + 'M';
    if (ops % 1e3 === 0)
      return ops / 1e3 + 'k';
    return String(ops);
  }

  // What the address sets goes to the runs as the command line takes it, every value of a
  // repeated parameter included, so that the console reads it as it reads its options and a
  // value it cannot read ends the run with its one line. That holds until a run has said what
  // is in force, or a control has changed it.
  let addressSpeed = params.getAll('speed');
  let addressAspect = params.getAll('aspect');
  let addressScale = params.getAll('scale');
  // Until a run says what is in force: the address's, as the next run's --speed.
  let speedText = params.get('speed') || 'full';
  let speed = null;  // operations a second as the run said, or null before it has
  let aspect = params.get('aspect') === 'square' ? 'square' : '4:3';
  // Fit (--scale fit): the picture fills the room at its proportions, sharp bilinear.
  let fit = params.get('scale') === 'fit';

  let run = null;  // the current run
  let generation = 0;  // counts the runs asked for: a replay still being read may be outrun

  for (const name of programs) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = descriptions[name] ? name + ' (' + descriptions[name] + ')' : name;
    picker.appendChild(option);
  }

  // The address carries what reproduces the run: the program, the speed, the aspect, options,
  // and for the replay of a link, the link's journal.
  function updateAddress() {
    const url = new URL(location.href);
    if (run)
      url.hash = run.fragment ? '#journal=' + run.fragment : '';
    if (run)
      url.searchParams.set('program', run.name);
    // What the address set stays as it was until a run or a control has replaced it.
    const argument = speed === null ? speedText : speedArgument(speed);
    if (!addressSpeed.length) {
      if (argument !== 'full')
        url.searchParams.set('speed', argument);
      else
        url.searchParams.delete('speed');
    }
    if (!addressAspect.length) {
      if (aspect === 'square')
        url.searchParams.set('aspect', 'square');
      else
        url.searchParams.delete('aspect');
    }
    if (!addressScale.length) {
      if (fit)
        url.searchParams.set('scale', 'fit');
      else
        url.searchParams.delete('scale');
    }
    history.replaceState(null, '', url);
  }

  function showState() {
    if (!run)
      return;
    const parts = [];
    if (run.running)
      parts.push((run.started ? (run.replay ? 'replaying ' : 'running ') : 'loading ') + run.name);
    else
      parts.push(run.stopped ? 'stopped' : 'ended');
    if (run.stopped && run.running)
      parts.push('stopping');
    if (speed)
      parts.push(speedText + ' ops/s');
    if (run.paused && run.running)
      parts.push('paused');
    if (run.recording)
      parts.push('recording');
    if (run.saved)
      parts.push('saved ' + run.saved);
    // Only what changed is written: the counts come many times a second.
    const set = (element, property, value) => {
      if (element[property] !== value)
        element[property] = value;
    };
    set(stateText, 'textContent', parts.join(' · '));
    set(pauseButton, 'textContent', run.paused ? 'Resume' : 'Pause');
    set(recordButton, 'textContent', run.recording ? 'Stop recording' : 'Record');
    set(recordButton, 'ariaPressed', String(run.recording));
    set(pauseButton, 'ariaPressed', String(run.paused));
    set(recordButton, 'disabled', !run.running && !run.recording);
    set(pauseButton, 'disabled', !run.running);
    set(stopButton, 'disabled', !run.running || run.stopped);
    set(snapshotButton, 'disabled', !run.frame);
    set(fitButton, 'ariaPressed', String(fit));
  }

  // The selector shows the speed in force; one that no preset has gets an entry of its own.
  function showSpeed() {
    if (speed === null)
      return;
    let option = [...speedPicker.options].find((o) => Number(o.dataset.ops) === speed);
    const custom = speedPicker.querySelector('option[data-custom]');
    if (!option) {
      option = custom || document.createElement('option');
      option.dataset.custom = '1';
      if (!custom)
        speedPicker.appendChild(option);
      option.dataset.ops = String(speed);
      option.value = speedArgument(speed);
      option.textContent = speedText + ' ops/s';
    } else if (custom && custom !== option) {
      custom.remove();
    }
    speedPicker.value = option.value;
  }

  // What the run says is in force (at its start, and after every change).
  function settled(r, settings) {
    speed = settings.speed;
    speedText = settings.speedText;
    addressSpeed = [];
    addressAspect = [];
    addressScale = [];
    if (!r.settled) {
      r.settled = true;
      aspect = settings.square ? 'square' : '4:3';  // the run's --aspect
      aspectPicker.value = aspect;
      fit = settings.fit;  // and --scale
      layout();
    }
    showSpeed();
    updateAddress();
  }

  function setSpeed(ops) {
    addressSpeed = [];
    if (run && run.running) {
      run.worker.postMessage({ type: 'speed', ops });
    } else {
      speed = ops;  // for the next run
      speedText = speedArgument(ops);
      showSpeed();
      updateAddress();
    }
  }
  // Alt+Minus, Alt+Equals, Alt+0: the run halves, doubles or lifts the limit as the window does.
  const speedKey = (key) => () => {
    if (run && run.running)
      run.worker.postMessage({ type: 'speedKey', key });
  };
  const slower = speedKey(0), faster = speedKey(1), fullSpeed = speedKey(2);

  // Alt+F and Fit: the picture fills the room, or is at the largest whole scale.
  function toggleFit() {
    fit = !fit;
    addressScale = [];
    updateAddress();
    layout();
    showState();
  }

  // ---- Pause, snapshot, recording

  function setPaused(paused) {
    if (!run || !run.running)
      return;
    run.paused = paused;
    run.worker.postMessage({ type: 'pause', paused });
    showState();
  }

  // Ends the run at its next service point, or in its wait for a key, as a closed window does:
  // unlike Restart it leaves the run's journal complete, for a link or a download.
  function stop() {
    const r = run;
    if (!r || !r.running || r.stopped)
      return;
    r.stopped = true;
    r.worker.postMessage({ type: 'stop' });
    showState();
  }

  function stamp(date) {
    const two = (n) => String(n).padStart(2, '0');
    return `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-` +
        `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
  }

  // A download is offered only once its file is complete.
  function offer(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    const r = run;
    if (r) {
      r.saved = name;
      showState();
      setTimeout(() => {
        if (r.saved === name) {
          r.saved = null;
          showState();
        }
      }, 2000);
    }
  }

  // The screen the page shows: the latest frame, without the prompt's blinking cursor.
  async function snapshot() {
    const r = run;
    if (!r || !r.frame)
      return;
    const f = r.frame;
    const blob = await window.SuitePng.encodeIndexed(f.pixels, f.width, f.height, f.palette);
    offer(blob, `${r.name}-${stamp(new Date())}.png`);
  }

  function toggleRecording() {
    const r = run;
    if (!r)
      return;
    if (!r.recording) {
      if (!r.running)
        return;
      r.recording = true;
      r.recordingName = `${r.name}-${stamp(new Date())}.gif`;
    } else {
      r.recording = false;
    }
    r.worker.postMessage({ type: 'record', on: r.recording });
    showState();
  }

  // ---- Layout

  // The mode's own size, the frames'.
  let screenW = canvas.width, screenH = canvas.height;
  // With Fit the frame goes through this canvas of the mode's size on its way to the screen's.
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d', { alpha: false });

  // 4:3: the largest 4:3 box that fits, in whole multiples of 640x480 device pixels when at
  // least one fits, so that mode 12 and the text mode scale by whole numbers. Square: the
  // mode's own pixels at the largest whole scale that fits, the same in both directions. Fit:
  // the largest box of those proportions, at any size; the canvas then holds the mode's pixels
  // at the smallest whole scale in each direction that reaches the box's device pixels, drawn
  // nearest-neighbour, and the browser's smooth scaling takes it down to the box, which blends
  // only where two pixels meet (sharp bilinear, as the window's fit mode).
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === frame;
    let availW, availH;
    if (full) {
      availW = frame.clientWidth;
      availH = frame.clientHeight;
    } else {
      const main = frame.parentElement;
      const style = getComputedStyle(main);
      // What shows under the screen keeps its room.
      const gap = parseFloat(style.rowGap) || 0;
      const reserve = [keypad, notice].reduce((sum, e) => sum + (e.hidden ? 0 : e.offsetHeight + gap), 0);
      availW = main.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      availH = main.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) - reserve;
    }
    const [unitW, unitH] = aspect === 'square' ? [screenW, screenH] : [640, 480];
    const scale = Math.floor(Math.min(availW * dpr / unitW, availH * dpr / unitH));
    // Narrower than the picture's 640 pixels (a phone), the picture takes the width, its pixels
    // kept sharp by the canvas's nearest-neighbour scaling: a whole scale of the device's
    // pixels there would leave much of the width unused.
    const narrow = !full && availW < 640;
    let width, height;
    if (scale >= 1 && !narrow && !fit) {
      width = unitW * scale / dpr;
      height = unitH * scale / dpr;
    } else {
      const share = Math.min(availW / unitW, availH / unitH);
      width = Math.max(160, unitW * share);
      height = width * unitH / unitW;
    }
    const prescale = (size, pixels) => (fit ? Math.max(1, Math.ceil(size * dpr / pixels - 1e-6)) : 1);
    const canvasW = screenW * prescale(width, screenW), canvasH = screenH * prescale(height, screenH);
    if (canvas.width !== canvasW || canvas.height !== canvasH) {
      canvas.width = canvasW;  // which clears it: the frame is painted again
      canvas.height = canvasH;
      if (run) {
        run.painted = null;
        askPaint();
      }
    }
    canvas.classList.toggle('fit', fit);
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    if (!full) {
      frame.style.width = width + 'px';
      frame.style.height = height + 'px';
    } else {
      frame.style.width = frame.style.height = '';
    }
    // On whole device pixels, so that a whole scale maps every pixel to the same number of dots.
    canvas.style.transform = '';
    const box = canvas.getBoundingClientRect();
    const dx = Math.round(box.left * dpr) / dpr - box.left;
    const dy = Math.round(box.top * dpr) / dpr - box.top;
    if (dx || dy)
      canvas.style.transform = `translate(${dx}px, ${dy}px)`;
  }
  window.addEventListener('resize', layout);
  // The bar's height changes as it wraps or its controls unfold.
  new ResizeObserver(() => layout()).observe(frame.parentElement);
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    layout();
    canvas.focus();
  });

  // ---- Painting

  // The latest frame on the canvas, through its palette, with the prompt's blinking cursor.
  function paint(r, now) {
    const f = r.frame;
    if (!f)
      return;
    const cursorOn = !!f.cursor && Math.floor((now - r.cursorSince) / f.cursor.blinkMs) % 2 === 0;
    if (f === r.painted && cursorOn === r.paintedCursor)
      return;
    if (f !== r.painted) {
      if (screenW !== f.width || screenH !== f.height) {
        screenW = f.width;
        screenH = f.height;
        layout();
      }
      if (!r.image || r.image.width !== f.width || r.image.height !== f.height)
        r.image = new ImageData(f.width, f.height);
      const rgba = new Uint32Array(256);
      for (let i = 0; i * 3 < f.palette.length; ++i)
        rgba[i] = f.palette[i * 3] | f.palette[i * 3 + 1] << 8 | f.palette[i * 3 + 2] << 16 | 0xff000000;
      const out = new Uint32Array(r.image.data.buffer);
      const pixels = f.pixels;
      for (let i = 0; i < pixels.length; ++i)
        out[i] = rgba[pixels[i]];
      r.paints++;
    }
    let target = context;
    if (fit) {
      if (source.width !== f.width || source.height !== f.height) {
        source.width = f.width;
        source.height = f.height;
      }
      target = sourceContext;
    }
    target.putImageData(r.image, 0, 0);
    if (cursorOn) {
      const c = f.cursor;
      const p = f.palette;
      target.fillStyle = `rgb(${p[c.colour * 3]}, ${p[c.colour * 3 + 1]}, ${p[c.colour * 3 + 2]})`;
      target.fillRect(c.x, c.y, c.width, c.height);
    }
    if (fit) {
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, canvas.width, canvas.height);
    }
    r.painted = f;
    r.paintedCursor = cursorOn;
  }

  // Painting is asked for only when there is something to paint: a new frame, or the cursor's
  // next blink. A still screen costs the page nothing.
  let paintAsked = false;
  let blinkTimer = 0;
  function askPaint() {
    if (!paintAsked) {
      paintAsked = true;
      requestAnimationFrame(tick);
    }
  }
  function tick(now) {
    paintAsked = false;
    const r = run;
    if (!r)
      return;
    paint(r, now);
    clearTimeout(blinkTimer);
    const cursor = r.frame && r.frame.cursor;
    if (cursor && r.running) {
      const phase = (now - r.cursorSince) % cursor.blinkMs;
      blinkTimer = setTimeout(askPaint, cursor.blinkMs - phase);
    }
  }

  // ---- Runs

  function onMessage(r, message) {
    if (run !== r)
      return;
    switch (message.type) {
      case 'started':
        r.started = true;
        break;
      case 'frame': {
        const old = r.frame && r.frame.cursor;
        const c = message.cursor;
        if (c && (!old || old.x !== c.x || old.y !== c.y))
          r.cursorSince = performance.now();  // the cursor shows at once where it moved
        r.frame = message;
        askPaint();
        break;
      }
      case 'status':
        r.stats = message.status;
        showKeypad();
        break;
      case 'settings':
        settled(r, message.settings);
        break;
      case 'stdout':
        console.log(r.name + ': ' + message.text);
        return;
      case 'stderr':
        r.messages.push(message.text);
        console.warn(r.name + ': ' + message.text);
        return;
      case 'recording':
        r.recording = false;
        offer(new Blob([message.bytes], { type: 'image/gif' }), r.recordingName || `${r.name}.gif`);
        break;
      case 'journal':
        keepJournal(r, message.text);
        return;
      case 'end':
        finish(r, message);
        return;
    }
    showState();
  }

  function finish(r, message) {
    r.running = false;
    r.endTime = performance.now();
    if ('crash' in message)
      r.crash = message.crash;
    else
      r.status = message.status;
    paint(r, performance.now());  // the screen as the run left it, at once
    focusHint.hidden = true;
    let text;
    if (r.crash) {
      text = r.name + ' stopped: ' + r.crash;
    } else {
      // A replay that Stop ended before its verdict never passes for one that matched its
      // journal (the host says "replay stopped at operation N of M"); a replay's status 3: the
      // journal was cut short, and the host says "journal ends".
      const replayStopped = r.replay && r.stopped && r.status === 0;
      const meaning = replayStopped ? 'stopped'
        : r.replay && r.status === 3 ? 'journal cut short' : statusMeanings[r.status] || 'unknown status';
      const said = r.messages.map(inPage).join(' ').trim();
      let what = r.name + (r.stopped && r.status === 0 ? ' was stopped' : ' has ended');
      if (r.replay)  // status 2: the console refused the journal; 5: it is another run's
        what = `The replay of ${r.name} (${r.replay.name}) ` +
          (r.status === 2 ? 'was refused' : replayStopped ? 'was stopped' : 'has ended');
      text = what + ': exit status ' + r.status + ' (' + meaning + ')' + (said ? '. ' + said : '.');
    }
    showNotice(text, !!r.crash || r.status !== 0);
    showJournalOffer(r);
    // The host finishes an open recording with the run and offers it before it ends; after a
    // crash there is nothing to offer.
    r.recording = false;
    showKeypad();
    showState();
    layout();
  }

  // A console message as the page shows it: the page has no --help to point to.
  const inPage = (message) => message.replace(/ \(try --help\)$/, '');

  function showNotice(text, failed) {
    noticeText.textContent = text;
    notice.classList.toggle('failed', failed);
    notice.hidden = false;
    linkButton.hidden = downloadJournalButton.hidden = linkNote.hidden = linkText.hidden = true;
    noticePrograms.hidden = true;
    againButton.hidden = false;
  }

  // An address that names no program of this site: the programs, each a link to its run.
  function showPrograms(name) {
    stateText.textContent = 'no program ' + name;
    showNotice(`There is no program '${name}' here. The programs:`, true);
    againButton.hidden = true;
    noticePrograms.replaceChildren(...programs.map((program) => {
      const url = new URL(location.href);
      url.searchParams.set('program', program);
      url.hash = '';
      const link = document.createElement('a');
      link.href = url.href;
      link.textContent = program;
      const item = document.createElement('li');
      item.append(link, descriptions[program] ? ' (' + descriptions[program] + ')' : '');
      return item;
    }));
    noticePrograms.hidden = false;
    picker.selectedIndex = -1;  // choosing any program is a change
    layout();
  }

  // ---- Journals: links and downloads of a finished run, and replays

  // The journal comes just before the run's end; its link is ready a moment later.
  async function keepJournal(r, text) {
    r.journal = text;
    try {
      const link = await window.SuiteJournalLink.linkTo(text, location.href);
      r.link = link.length <= linkLimit ? link : null;
      r.linkCompressed = link.length;
    } catch (error) {
      r.link = null;  // no compression in this browser: the download still works
    }
    r.linkReady = true;
    showJournalOffer(r);
  }

  // The download always, once the run is over and its journal has come; the link when it is
  // short enough to share.
  function showJournalOffer(r) {
    if (run !== r || r.running || r.journal === null || !r.linkReady)
      return;
    downloadJournalButton.hidden = false;
    linkButton.hidden = !r.link;
    if (!r.link) {
      linkNote.textContent = r.linkCompressed
        ? `The journal is too long for a link (${Math.ceil(r.linkCompressed / 1024)} KiB); download it to share it.`
        : 'This browser cannot compress the journal for a link; download it to share it.';
      linkNote.hidden = false;
    }
    layout();
  }

  // The link, in a field of its own to copy from, offered to the system's share sheet where the
  // browser has one, and otherwise put on the clipboard where the page may write.
  async function showLink() {
    const r = run;
    if (!r || !r.link)
      return;
    linkText.value = r.link;
    linkText.hidden = false;
    linkNote.hidden = false;
    linkNote.textContent = 'Link to this run:';
    layout();
    linkText.focus();
    linkText.select();
    const shared = { title: `A run of ${r.name}`, url: r.link };
    if (navigator.share && (!navigator.canShare || navigator.canShare(shared))) {
      try {
        await navigator.share(shared);
        if (run === r)
          linkNote.textContent = 'Link to this run (shared):';
        return;
      } catch (error) {
        if (error.name === 'AbortError')
          return;  // the share sheet was closed: the field is there
      }
    }
    try {
      await navigator.clipboard.writeText(r.link);
      if (run === r)
        linkNote.textContent = 'Link to this run (copied):';
    } catch (error) {
      // Without the clipboard the selected field is there to copy from.
    }
  }

  function downloadJournal() {
    const r = run;
    if (r && r.journal !== null)
      offer(new Blob([r.journal], { type: 'text/plain' }), `${r.name}-${stamp(r.startDate)}.journal`);
  }

  // A journal that cannot be replayed at all, said in the notice as a run's refusal is.
  function refuse(text) {
    abandon();
    stateText.textContent = 'replay refused';
    showNotice('Replay refused: exit status 2 (' + statusMeanings[2] + '). ' + text, true);
    layout();
  }

  // The journal's program runs on it, as the native --replay does; a journal whose head is no
  // journal's goes to the parser all the same, with the chosen program, to be refused there.
  function replayJournal(bytes, fileName, fragment = null) {
    const program = window.SuiteJournalLink.programOf(bytes);
    if (program !== null && !programs.includes(program)) {
      refuse(`journal '${fileName}' is for ${program}, which this site does not have.`);
      return;
    }
    start(program || picker.value, { name: fileName, bytes, fragment });
  }

  async function replayLink(fragment) {
    const asked = ++generation;
    let bytes;
    try {
      bytes = await window.SuiteJournalLink.expand(fragment);
    } catch (error) {
      if (asked === generation)
        refuse(`journal in the link: ${error.message}.`);
      return;
    }
    if (asked === generation)
      replayJournal(bytes, 'link.journal', fragment);
  }

  // A file's name as the worker's file system and the console's messages take it.
  function journalFileName(name) {
    const safe = name.replace(/[^A-Za-z0-9._ -]/g, '_').slice(0, 100);
    return /^[A-Za-z0-9_]/.test(safe) ? safe : 'journal' + safe;
  }

  async function replayFile(file) {
    const asked = ++generation;
    const name = journalFileName(file.name);
    if (file.size > window.SuiteJournalLink.maxJournalBytes) {
      refuse(`journal '${name}' is larger than 64 MiB.`);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      if (asked === generation)
        refuse(`cannot read journal '${name}'.`);
      return;
    }
    if (asked === generation)
      replayJournal(bytes, name);
  }

  function abandon() {
    if (!run)
      return;
    run.running = false;
    run.worker.terminate();
    run = null;
  }

  // A run of the named program; with replay ({ name, bytes, fragment }), on a journal's keys and
  // clock readings (the fragment: the link it came from, kept in the address).
  function start(name, replay = null) {
    ++generation;
    abandon();
    notice.hidden = true;
    if (!programs.includes(name)) {
      showPrograms(name);
      return;
    }
    picker.value = name;
    const r = {
      name, worker: new Worker('worker.js'), running: true, started: false, status: null, crash: null,
      messages: [], frame: null, painted: null, paintedCursor: false, image: null, cursorSince: 0,
      paints: 0, stats: null, settled: false, paused: false, recording: false, recordingName: null,
      saved: null, startTime: performance.now(), endTime: 0, startDate: new Date(),
      replay, fragment: replay && replay.fragment, stopped: false, journal: null, link: null,
      linkCompressed: 0, linkReady: false,
    };
    run = r;
    r.worker.onmessage = (event) => onMessage(r, event.data);
    r.worker.onerror = (event) => {
      event.preventDefault();
      if (run === r && r.running)
        finish(r, { crash: event.message || 'the worker failed' });
    };
    const settings = [];
    const argument = speed === null ? speedText : speedArgument(speed);
    if (addressSpeed.length)
      addressSpeed.forEach((value) => settings.push('--speed', value));
    else if (argument !== 'full')
      settings.push('--speed', argument);
    if (addressAspect.length)
      addressAspect.forEach((value) => settings.push('--aspect', value));
    else if (aspect === 'square')
      settings.push('--aspect', 'square');
    if (addressScale.length)
      addressScale.forEach((value) => settings.push('--scale', value));
    else if (fit)
      settings.push('--scale', 'fit');
    const journal = ['--journal', journalPath];
    if (replay)
      journal.push('--replay', replay.name);
    r.worker.postMessage({
      type: 'start', program: name, args: [name, ...settings, ...journal, ...extraArgs],
      replay: replay && { name: replay.name, bytes: replay.bytes },
    });
    updateAddress();
    showKeypad();
    showState();
    layout();
    canvas.focus();
  }

  // ---- Keys

  // The named keys the programs take: the controls, and code 0 with the PC scan code for the
  // function and cursor keys (0x100 | scan code in the console's queue). Tab is the page's: it
  // moves the keyboard on to the next control (no program needs it, they take any key).
  const namedKeys = {
    Enter: 13, Backspace: 8, Escape: 27, Esc: 27,
    F1: 0x100 | 59, F2: 0x100 | 60, F3: 0x100 | 61, F4: 0x100 | 62, F5: 0x100 | 63,
    F6: 0x100 | 64, F7: 0x100 | 65, F8: 0x100 | 66, F9: 0x100 | 67, F10: 0x100 | 68,
    F11: 0x100 | 133, F12: 0x100 | 134,
    Home: 0x100 | 71, ArrowUp: 0x100 | 72, PageUp: 0x100 | 73, ArrowLeft: 0x100 | 75,
    ArrowRight: 0x100 | 77, End: 0x100 | 79, ArrowDown: 0x100 | 80, PageDown: 0x100 | 81,
    Insert: 0x100 | 82, Delete: 0x100 | 83,
  };
  // A character key's code page 866 byte (ASCII only), a named key's code, or -1 for keys the
  // programs never see (with Ctrl, Alt or Meta: browser shortcuts stay the browser's).
  function keyCodeOf(event) {
    if (event.ctrlKey || event.altKey || event.metaKey)
      return -1;
    if (event.key.length === 1) {
      const c = event.key.charCodeAt(0);
      return c >= 32 && c < 127 ? c : -1;
    }
    return namedKeys[event.key] ?? -1;
  }

  // The hotkeys, as in the window; they never reach the program.
  function hotkeyOf(event) {
    if (event.code === 'Pause' && !event.ctrlKey && !event.metaKey)
      return () => setPaused(!run.paused);
    if (!event.altKey || event.ctrlKey || event.metaKey)
      return null;
    switch (event.code) {
      case 'Minus': case 'NumpadSubtract': return slower;
      case 'Equal': case 'NumpadAdd': return faster;
      case 'Digit0': case 'Numpad0': return fullSpeed;
      case 'KeyP': return () => setPaused(!run.paused);
      case 'KeyS': return snapshot;
      case 'KeyR': return toggleRecording;
      case 'KeyF': return toggleFit;
    }
    return null;
  }

  // A touch screen: one the browser reports, or one that has been touched.
  let touchScreen = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;

  function sendKey(code) {
    if (run && run.running)
      run.worker.postMessage({ type: 'key', code });
  }

  // The keys a control works with itself: Tab moves on, Enter and Space press a button, the
  // arrows and their kin choose in a list. Every other key that the screen takes goes to the
  // run while a control has the keyboard, so that no control swallows a program's key; a text
  // field (the link to copy) keeps all of its keys, and the hotkeys work everywhere.
  const ownKeys = {
    A: ['Tab', 'Enter'],
    BUTTON: ['Tab', 'Enter', ' '],
    SELECT: ['Tab', 'Enter', ' ', 'Escape', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
      'Home', 'End', 'PageUp', 'PageDown'],
  };
  document.addEventListener('keydown', (event) => {
    if (!run || event.isComposing)
      return;
    const hotkey = hotkeyOf(event);
    if (hotkey) {
      event.preventDefault();
      if (!event.repeat)
        hotkey();
      return;
    }
    if (event.target !== canvas) {
      const own = ownKeys[event.target.tagName];
      if (!own || own.includes(event.key))
        return;
    }
    const code = keyCodeOf(event);
    if (code < 0 || !run.running)
      return;
    sendKey(code);
    event.preventDefault();  // no scrolling on Space, no going back on Backspace
  });

  // After a control is used, the screen has the keyboard again, so that the program's keys go
  // on where they went; a list that its own keys choose from keeps the keyboard, so that they
  // can go on choosing.
  let keyedTarget = null;
  document.addEventListener('keydown', (event) => { keyedTarget = event.target; }, true);
  document.addEventListener('pointerdown', () => { keyedTarget = null; }, true);
  function backToScreen(control) {
    if (keyedTarget !== control)
      canvas.focus();
  }

  canvas.addEventListener('focus', () => { focusHint.hidden = true; });
  // A touch screen needs no hint: its taps and keypad reach the run wherever the keyboard is.
  canvas.addEventListener('blur', () => { focusHint.hidden = !(run && run.running) || touchScreen; });
  canvas.addEventListener('mousedown', () => canvas.focus());

  // ---- Touch: a tap on the screen is a key, and a prompt brings up the keypad

  // A tap is Space, a key every program takes for the one it waits for; at a prompt the keypad
  // types instead. A click of the mouse only gives the screen the keyboard.
  let tap = null;
  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse')
      return;
    touchScreen = true;
    tap = { id: event.pointerId, x: event.clientX, y: event.clientY };
  });
  canvas.addEventListener('pointercancel', () => { tap = null; });  // the page scrolled instead
  canvas.addEventListener('pointerup', (event) => {
    const t = tap;
    tap = null;
    if (!t || t.id !== event.pointerId || Math.hypot(event.clientX - t.x, event.clientY - t.y) > 16)
      return;
    canvas.focus();
    if (run && !(run.stats && run.stats.input_active))
      sendKey(32);
    showKeypad();
  });

  // Up while a numeric prompt waits, on a touch screen.
  function showKeypad() {
    const wanted = touchScreen && !!run && run.running && !!run.stats && run.stats.input_active === 1;
    if (keypad.hidden !== wanted)
      return;
    if (!wanted && keypad.contains(document.activeElement))
      canvas.focus();
    keypad.hidden = !wanted;
    layout();
  }
  const keypadCodes = { Enter: namedKeys.Enter, Backspace: namedKeys.Backspace };
  for (const key of keypad.querySelectorAll('button')) {
    // A tap or a click leaves the keyboard where it was (with the screen).
    key.addEventListener('pointerdown', (event) => event.preventDefault());
    key.addEventListener('mousedown', (event) => event.preventDefault());
    key.addEventListener('click', () => {
      const name = key.dataset.key;
      sendKey(keypadCodes[name] ?? name.charCodeAt(0));
    });
  }

  // ---- The bar

  picker.addEventListener('change', () => {
    start(picker.value);
    if (keyedTarget === picker)
      picker.focus();
  });
  $('restart').addEventListener('click', () => start(picker.value));
  // Run again repeats what ended, a replay included; Restart and the picker begin afresh.
  againButton.addEventListener('click', () => {
    if (run && run.replay)
      start(run.name, run.replay);
    else
      start(picker.value);
  });
  stopButton.addEventListener('click', () => {
    stop();
    canvas.focus();
  });
  linkButton.addEventListener('click', showLink);
  downloadJournalButton.addEventListener('click', downloadJournal);
  $('replay-file').addEventListener('click', () => journalPicker.click());
  journalPicker.addEventListener('change', () => {
    const file = journalPicker.files[0];
    journalPicker.value = '';  // the same file can be chosen again
    if (file)
      replayFile(file);
  });
  // A link pasted into the address of this page changes only its fragment.
  window.addEventListener('hashchange', () => {
    const fragment = window.SuiteJournalLink.fragmentOf(location.hash);
    if (fragment !== null && !(run && run.fragment === fragment))
      replayLink(fragment);
  });
  speedPicker.addEventListener('change', () => {
    setSpeed(Number(speedPicker.selectedOptions[0].dataset.ops));
    backToScreen(speedPicker);
  });
  pauseButton.addEventListener('click', () => {
    if (run)
      setPaused(!run.paused);
    canvas.focus();
  });
  snapshotButton.addEventListener('click', () => {
    snapshot();
    canvas.focus();
  });
  recordButton.addEventListener('click', () => {
    toggleRecording();
    canvas.focus();
  });
  aspectPicker.addEventListener('change', () => {
    aspect = aspectPicker.value === 'square' ? 'square' : '4:3';
    addressAspect = [];
    updateAddress();
    layout();
    backToScreen(aspectPicker);
  });
  fitButton.addEventListener('click', () => {
    toggleFit();
    canvas.focus();
  });
  // On a narrow screen the run's controls fold behind this button.
  menuButton.addEventListener('click', () => {
    const open = menuButton.getAttribute('aria-expanded') !== 'true';
    menuButton.setAttribute('aria-expanded', String(open));
    controlsGroup.classList.toggle('open', open);
  });
  fullscreenButton.addEventListener('click', () => {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else
      frame.requestFullscreen().catch(() => {});
  });

  // For the browser tests and the benchmark.
  window.suite = {
    programs,
    start,
    get run() { return run; },
    get speed() { return speed; },
    stat(what) { return run && run.stats ? run.stats[what] : null; },
    // Sets the time at which the empty polls first reach target (and with hold, pauses there).
    markAtPolls(target, hold = false) { run.worker.postMessage({ type: 'mark', target, hold }); },
    // That time in the page's clock, or -1.
    markTime() {
      const mark = run && run.stats ? run.stats.mark : -1;
      return mark >= 0 ? mark - performance.timeOrigin : -1;
    },
    setPaused,
    stop,
    get linkLimit() { return linkLimit; },
    set linkLimit(length) { linkLimit = length; },
  };

  aspectPicker.value = aspect;
  fitButton.ariaPressed = String(fit);
  if ([...speedPicker.options].some((o) => o.value === speedText))
    speedPicker.value = speedText;
  layout();
  const first = params.get('program') || programs[0];
  const fragment = window.SuiteJournalLink.fragmentOf(location.hash);
  if (fragment !== null)
    replayLink(fragment);
  else if (first)
    start(first);
  else
    stateText.textContent = 'no programs were built';
  if (!run)
    updateAddress();
})();
