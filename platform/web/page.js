// platform/web/page.js - the page's side of the browser backend
// (platform/web.cpp), placed before the generated loader in talvex.js,
// which index.html fetches (as talvex.js.gz where the browser can inflate).
//
// Before main runs it takes the saves' lock (one tab plays at a time; a
// second tab says so and waits), mounts /user/ from IndexedDB, and fetches
// the pack (talvex.pak.gz, inflated here) into /game/ and the program
// (talvex.wasm.gz); every change under /user/ is written back to IndexedDB
// at once. It lays out the canvas at a whole-number scale, turns pointer
// events into stylus messages, keys into key messages and the page's focus
// and visibility into focus messages, starts the sound output at the first
// tap or key, shows the end screen after a quit, and registers the service
// worker (sw.js) that keeps the game for playing offline.
//
// Power: a changed frame is drawn at the next animation frame, and only its
// changed rows reach the canvas; while the frames stay the same the game
// wakes ten times a second (four after two still seconds), or at once for
// input. While the game's sound is
// silence the audio output is suspended and the game's blocks are taken on
// a timer, until one holds a sound.
//
// Test mode (?ticks=N in the address): the game stops after each present;
// Module.talvex.runTo(n) lets it run until n frames have been presented and
// resolves once it has stopped there (or is on the end screen).
// Module.talvex.frame() reads back the last frame shown (240 x 320 RGB 5-6-5
// values) and Module.talvex.synced() resolves when the saves have reached
// IndexedDB. ?audio=script plays the sound through the ScriptProcessor
// fallback, as where the page is not a secure context and has no
// AudioWorklet.
//
// What the game runs is the page's (Module.talvexMode): 'game', the whole
// game with the saves in IndexedDB; 'link', the level of the address's
// "#level=" fragment on its own; 'edit', the level page's text
// (Module.talvexText; a new Module.talvexGeneration restarts it). A link's
// level and the level page play outside every profile: they take no lock
// on the saves and /user/ is only in memory, so nothing is kept.
(function () {
  'use strict';
  var W = 240, H = 320;
  var MSG_DOWN = 1, MSG_MOVE = 2, MSG_UP = 3, MSG_FOCUS_GAINED = 4, MSG_FOCUS_LOST = 5, MSG_QUIT = 6, MSG_KEY = 7;
  var STILL_WAKE_MS = 100;   // how often a still screen wakes the game,
  var QUIET_WAKE_MS = 250;   // and once it has been still for two seconds
  var SILENT_BLOCKS = 11;    // about one second of silence suspends the output
  var params = new URLSearchParams(typeof location !== 'undefined' ? location.search : '');
  var testTicks = Math.max(0, parseInt(params.get('ticks') || '0', 10) || 0);
  var modes = { game: 0, link: 1, edit: 2 };
  var mode = Module.talvexMode in modes ? Module.talvexMode : 'game';

  var t = {
    testTicks: testTicks,
    version: Module.talvexVersion || '',
    queue: [],             // pending messages: [kind, x, y]
    canvas: null,
    ctx: null,
    image: null,           // ImageData over the backend's RGBA frame
    pointer: null,         // id of the pointer that is the stylus while pressed
    at: [-1, -1],          // frame pixel of its last message
    focused: true,
    frames: 0,             // frames presented
    draws: 0,              // frames drawn on the canvas (changed ones)
    limit: 0,              // test mode: the game stops once `frames` reaches it
    resume: null,          // test mode: lets the stopped game go on
    wake: null,            // a still screen's wait: ends it early
    stillFrames: 0,        // presents in a row that left the canvas as it was
    stopWaiters: [],
    ended: false,          // on the end screen (or the game has stopped)
    games: 0,              // games started in this page
    otherTab: false,       // another tab holds the saves
    firstFrameMs: -1,
    audio: null,
    audioWanted: false,
    audioBlocks: 0,        // blocks the sound output has taken from the game
    gesture: false,
    syncing: false,
    syncAgain: false,
    syncWaiters: [],
    syncErrors: 0,
  };
  Module.talvex = t;

  function status(text) {
    var el = document.getElementById('status');
    if (el) {
      el.textContent = text;
      el.hidden = !text;
    }
  }

  // ---- one tab at a time -------------------------------------------------------

  // Calls `then` once this tab holds the saves. While another tab holds them
  // this one says so and waits: it starts when that tab is closed. Web Locks
  // where the page is a secure context, else a BroadcastChannel roll call.
  function holdSaves(then) {
    var busy = 'talvex is already running in another tab. Play there, or close that tab to play here.';
    function got() {
      if (t.otherTab) status('Loading\u2026');
      t.otherTab = false;
      then();
    }
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request('talvex-saves', { ifAvailable: true }, function (lock) {
        if (lock) {
          got();
          return new Promise(function () {});  // held while the page lives
        }
        t.otherTab = true;
        status(busy);
        console.warn('talvex: ' + busy);
        navigator.locks.request('talvex-saves', function () {
          got();
          return new Promise(function () {});
        });
        return null;
      });
      return;
    }
    if (typeof BroadcastChannel !== 'function') {
      got();
      return;
    }
    var channel = new BroadcastChannel('talvex-saves');
    var holding = false, answered = false;
    channel.onmessage = function (e) {
      if (e.data === 'who' && holding) channel.postMessage('here');
      else if (e.data === 'here') answered = true;
      else if (e.data === 'gone' && !holding && t.otherTab) ask();
    };
    window.addEventListener('pagehide', function () { if (holding) channel.postMessage('gone'); });
    function ask() {
      answered = false;
      channel.postMessage('who');
      setTimeout(function () {
        if (answered) {
          t.otherTab = true;
          status(busy);
          console.warn('talvex: ' + busy);
          return;
        }
        holding = true;
        got();
      }, 300);
    }
    ask();
  }

  // ---- files ----------------------------------------------------------------

  function syncNow() {
    t.syncing = true;
    FS.syncfs(false, function (err) {
      if (err) {
        t.syncErrors++;
        console.error('talvex: could not keep the saves in this browser: ' + err);
      }
      t.syncing = false;
      if (t.syncAgain) {
        t.syncAgain = false;
        syncNow();
        return;
      }
      var w = t.syncWaiters;
      t.syncWaiters = [];
      w.forEach(function (f) { f(); });
    });
  }

  // Called after every write, rename or removal under /user/; the game's
  // writes of one moment go out together, one IndexedDB sync at a time.
  function userChanged() {
    if (t.syncing) {
      t.syncAgain = true;
      return;
    }
    t.syncing = true;
    setTimeout(syncNow, 0);
  }

  t.synced = function () {
    if (!t.syncing) return Promise.resolve(t.syncErrors);
    return new Promise(function (r) { t.syncWaiters.push(function () { r(t.syncErrors); }); });
  };

  // Test mode: every file under /user/, name to base64 bytes, by name.
  t.userFiles = function () {
    var files = {};
    FS.readdir('/user').sort().forEach(function (name) {
      if (!FS.isFile(FS.stat('/user/' + name).mode)) return;
      var bytes = FS.readFile('/user/' + name), text = '';
      for (var i = 0; i < bytes.length; i += 4096)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
      files[name] = btoa(text);
    });
    return files;
  };

  function underUser(path) { return typeof path === 'string' && path.indexOf('/user/') === 0; }

  function watchUserFiles() {
    var rename = FS.rename, unlink = FS.unlink, close = FS.close;
    FS.rename = function (from, to) {
      var r = rename.apply(this, arguments);
      if (underUser(from) || underUser(to)) userChanged();
      return r;
    };
    FS.unlink = function (path) {
      var r = unlink.apply(this, arguments);
      if (underUser(path)) userChanged();
      return r;
    };
    FS.close = function (stream) {
      var written = stream && underUser(stream.path) && (stream.flags & 3) !== 0;  // O_WRONLY or O_RDWR
      var r = close.apply(this, arguments);
      if (written) userChanged();
      return r;
    };
  }

  // The bytes of a file the page asked for early, or fetched now.
  function gameFile(name) {
    var early = Module.talvexEarly && Module.talvexEarly[name];
    if (early) {
      delete Module.talvexEarly[name];
      return early;
    }
    return Module.talvexFetch(name);
  }

  function fetchFailed(what, e) {
    status('The game (' + what + ') could not be loaded: ' + e.message);
    console.error('talvex: cannot fetch ' + what + ': ' + e.message);
  }

  function prepareFiles() {
    FS.mkdir('/game');
    FS.mkdir('/user');
    if (mode === 'game') prepareSaves();
    addRunDependency('talvex-pack');
    if (!t.otherTab) status('Loading\u2026');
    gameFile('talvex.pak').then(function (bytes) {
      FS.writeFile('/game/talvex.pak', bytes);
      if (!t.otherTab) status('');
      removeRunDependency('talvex-pack');
    }).catch(function (e) { fetchFailed('talvex.pak', e); });
  }

  function prepareSaves() {
    FS.mount(IDBFS, {}, '/user');
    addRunDependency('talvex-user');
    holdSaves(function () {
      FS.syncfs(true, function (err) {
        if (err) console.error('talvex: could not read the saves kept in this browser: ' + err);
        watchUserFiles();
        removeRunDependency('talvex-user');
      });
    });
  }

  Module.preRun = [].concat(Module.preRun || [], [prepareFiles]);
  Module.print = Module.print || function (text) { console.log(text); };
  Module.printErr = Module.printErr || function (text) { console.error(text); };
  Module.instantiateWasm = function (imports, receive) {
    gameFile('talvex.wasm').then(function (bytes) {
      return WebAssembly.instantiate(bytes, imports);
    }).then(function (r) {
      receive(r.instance, r.module);
    }).catch(function (e) { fetchFailed('talvex.wasm', e); });
    return {};
  };

  // ---- display ---------------------------------------------------------------

  // The largest whole number of device pixels per frame pixel that fits the
  // canvas's box; the rest of the box is a black letterbox. The canvas keeps
  // the frame's own size: the browser scales it (image-rendering: pixelated).
  function layout() {
    var box = t.canvas.parentElement;
    var dpr = window.devicePixelRatio || 1;
    var bw = box.clientWidth, bh = box.clientHeight;
    var scale = Math.floor(Math.min(bw * dpr / W, bh * dpr / H));
    if (scale < 1) scale = 1;
    var cw = W * scale / dpr, ch = H * scale / dpr;
    var s = t.canvas.style;
    s.width = cw + 'px';
    s.height = ch + 'px';
    // Whole device pixels from the box's corner, so every frame pixel covers
    // the same square of device pixels.
    s.left = Math.max(0, Math.floor((bw * dpr - W * scale) / 2)) / dpr + 'px';
    s.top = Math.max(0, Math.floor((bh * dpr - H * scale) / 2)) / dpr + 'px';
  }

  // Frame pixel under a pointer event, or null outside the frame.
  function framePoint(e) {
    var r = t.canvas.getBoundingClientRect();
    var x = Math.floor((e.clientX - r.left) * W / r.width);
    var y = Math.floor((e.clientY - r.top) * H / r.height);
    return { x: Math.min(W - 1, Math.max(0, x)), y: Math.min(H - 1, Math.max(0, y)),
             inside: x >= 0 && y >= 0 && x < W && y < H };
  }

  // Queues a message for the game and wakes a still screen at once.
  function send(kind, x, y) {
    t.queue.push([kind, x, y]);
    if (t.wake) t.wake();
  }

  function onPointer(e) {
    var p = framePoint(e);
    if (e.type === 'pointerdown') {
      if (t.pointer !== null || !p.inside || (e.pointerType === 'mouse' && e.button !== 0)) return;
      t.pointer = e.pointerId;
      try { t.canvas.setPointerCapture(e.pointerId); } catch (err) { /* already gone */ }
      send(MSG_DOWN, p.x, p.y);
    } else if (e.pointerId !== t.pointer) {
      return;  // moves while up mean nothing; other fingers are ignored
    } else if (e.type === 'pointermove') {
      if (p.x === t.at[0] && p.y === t.at[1]) return;  // still on the same frame pixel
      send(MSG_MOVE, p.x, p.y);
    } else {  // pointerup, pointercancel
      t.pointer = null;
      send(MSG_UP, p.x, p.y);
    }
    t.at = [p.x, p.y];
    e.preventDefault();
  }

  // Esc, Enter and Backspace as their key codes (Backspace also repeating),
  // printable characters as typed. Keys with Ctrl, Alt or Meta belong to the
  // browser, and so do keys on the page's own buttons and in its text fields.
  function onKey(e) {
    if (e.ctrlKey || e.metaKey || e.altKey || t.ended) return;
    if (e.target && (e.target.tagName === 'TEXTAREA' || e.target.tagName === 'INPUT')) return;  // typing
    if (e.target && e.target.tagName === 'BUTTON' && (e.key === 'Enter' || e.key === ' ')) return;
    var k = e.key, code = 0;
    if (k === 'Escape' || k === 'Enter') code = e.repeat ? 0 : (k === 'Escape' ? 27 : 13);
    else if (k === 'Backspace') code = 8;
    else if (k.length === 1 && k.charCodeAt(0) >= 32 && k.charCodeAt(0) <= 126) code = k.charCodeAt(0);
    if (!code) return;
    send(MSG_KEY, code, 0);
    e.preventDefault();
  }

  function onFocusChange() {
    // A page in the background is silent (and, without animation frames,
    // stopped); the sound goes on where it was when the page comes back.
    if (t.audio && !t.audio.idle) {
      if (document.visibilityState === 'hidden') t.audio.ctx.suspend();
      else if (t.audio.ctx.state === 'suspended') t.audio.ctx.resume();
    }
    var now = document.visibilityState === 'visible' && document.hasFocus();
    if (now === t.focused) return;
    t.focused = now;
    send(now ? MSG_FOCUS_GAINED : MSG_FOCUS_LOST, 0, 0);
  }

  t.open = function () {
    t.canvas = Module.canvas || document.getElementById('game');
    if (!t.canvas) return -1;
    t.ctx = t.canvas.getContext('2d', { alpha: false, desynchronized: true });
    t.canvas.width = W;
    t.canvas.height = H;
    layout();
    window.addEventListener('resize', layout);
    ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(function (type) {
      t.canvas.addEventListener(type, onPointer);
    });
    t.canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    window.addEventListener('keydown', onKey);
    window.addEventListener('focus', onFocusChange);
    window.addEventListener('blur', onFocusChange);
    document.addEventListener('visibilitychange', onFocusChange);
    ['pointerdown', 'pointerup', 'keydown'].forEach(function (type) {
      window.addEventListener(type, unlockAudio, true);
    });
    t.games = 1;
    setTimeout(registerWorker, 0);
    return t.testTicks;
  };

  t.close = function () {
    t.ended = true;
    audioStop();
    wakeStopWaiters();
  };

  // Draws rows y0 .. y1 - 1 of the backend's RGBA frame at `ptr`.
  t.show = function (ptr, y0, y1) {
    if (!t.image || t.image.data.buffer !== HEAPU8.buffer || t.image.ptr !== ptr) {
      t.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, W * H * 4), W, H);
      t.image.ptr = ptr;
    }
    t.ctx.putImageData(t.image, 0, 0, 0, y0, W, y1 - y0);
    t.draws++;
    if (t.firstFrameMs < 0) t.firstFrameMs = performance.now();
  };

  t.poll = function (out) {
    var m = t.queue.shift();
    if (!m) return 0;
    HEAP32[out >> 2] = m[0];
    HEAP32[(out >> 2) + 1] = m[1];
    HEAP32[(out >> 2) + 2] = m[2];
    return 1;
  };

  t.postQuit = function () { send(MSG_QUIT, 0, 0); };

  // ---- what the game runs ---------------------------------------------------------

  t.mode = function () { return modes[mode]; };

  // The level the page gives the game: in 'link' mode the address's
  // fragment, in 'edit' mode the level page's text. Written into the
  // game's memory at `out` as UTF-8 with a closing NUL, cut at `cap` - 1
  // bytes. Returns its generation, or -1 when it was cut.
  t.level = function (out, cap) {
    var text = mode === 'link' ? location.hash : String(Module.talvexText || '');
    var bytes = new TextEncoder().encode(text);
    var n = Math.min(bytes.length, cap - 1);
    HEAPU8.set(bytes.subarray(0, n), out);
    HEAPU8[out + n] = 0;
    return n < bytes.length ? -1 : t.levelGeneration();
  };
  t.levelGeneration = function () { return Module.talvexGeneration | 0; };
  // The level page's new text (or, with the same text, a restart).
  t.setLevel = function (text) {
    Module.talvexText = text;
    Module.talvexGeneration = (Module.talvexGeneration | 0) + 1;
    if (t.wake) t.wake();
  };
  // A link that does not open: its one message, also under the frame.
  t.linkDamaged = function (ptr) {
    var end = HEAPU8.indexOf(0, ptr);
    t.damaged = new TextDecoder().decode(HEAPU8.subarray(ptr, end));
    status(t.damaged);
  };
  // Sends a key to the game as the keyboard does (the level page's buttons).
  t.key = function (code) { send(MSG_KEY, code, 0); };

  // ---- the end screen ------------------------------------------------------------

  // After a quit: the end screen over the game until a tap (or Enter or
  // Space) asks for another game. `fault` is set when the game stopped
  // because its data is damaged; then there is no other game.
  t.endScreen = function (fault) {
    t.ended = true;
    var end = document.getElementById('end');
    wakeStopWaiters();
    if (fault || !end) {
      status('The game stopped: its data is damaged (the browser\u2019s console says what). Reload the page to try again.');
      return Promise.resolve();
    }
    end.hidden = false;
    status('');
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function () {});
    return new Promise(function (resolve) {
      function again(e) {
        if (e.type === 'keydown' && e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        end.removeEventListener('click', again);
        end.removeEventListener('keydown', again);
        end.hidden = true;
        t.ended = false;
        t.games++;
        t.queue = [];
        t.pointer = null;
        t.stillFrames = 0;
        resolve();
      }
      end.addEventListener('click', again);
      end.addEventListener('keydown', again);
      end.focus();
    });
  };

  // ---- pacing ---------------------------------------------------------------

  function wakeStopWaiters() {
    var w = t.stopWaiters;
    t.stopWaiters = [];
    w.forEach(function (f) { f(); });
  }

  // A macrotask without the 4 ms floor of nested timers.
  var channel = new MessageChannel();
  var ticks = [];
  channel.port1.onmessage = function () { var f = ticks.shift(); if (f) f(); };
  function nextTask(f) { ticks.push(f); channel.port2.postMessage(0); }

  function nextAnimationFrame() {
    return new Promise(function (r) { requestAnimationFrame(function () { r(); }); });
  }

  // After a frame that changed nothing the game waits for the next animation
  // frame twice more (a short pause in an animation stays smooth), then for
  // STILL_WAKE_MS (QUIET_WAKE_MS after two still seconds) or the next input,
  // whichever comes first.
  function stillWait() {
    return new Promise(function (resolve) {
      var timer = setTimeout(done, t.stillFrames > 22 ? QUIET_WAKE_MS : STILL_WAKE_MS);
      function done() {
        clearTimeout(timer);
        if (t.wake === done) t.wake = null;
        resolve();
      }
      t.wake = done;
    });
  }

  t.waitFrame = function (frames, changed) {
    t.frames = frames;
    if (!t.testTicks) {
      t.stillFrames = changed ? 0 : t.stillFrames + 1;
      return t.stillFrames > 2 ? stillWait() : nextAnimationFrame();
    }
    if (frames < t.limit) return new Promise(nextTask);
    return new Promise(function (r) {
      t.resume = r;
      wakeStopWaiters();
    });
  };

  // Test mode: lets the game run until `n` frames have been presented.
  // Resolves with the number of frames presented once it has stopped there
  // or the game has ended.
  t.runTo = function (n) {
    t.limit = n;
    return new Promise(function (r) {
      function check() {
        if (t.ended || (t.resume && t.frames >= t.limit)) {
          r(t.frames);
          return;
        }
        t.stopWaiters.push(check);
        if (t.resume && t.frames < t.limit) {
          var go = t.resume;
          t.resume = null;
          go();
        }
      }
      check();
    });
  };

  t.frame = function () {
    var ptr = Module._web_last_frame();
    return Array.from(new Uint16Array(HEAPU8.buffer, ptr, W * H));
  };

  // ---- sound -----------------------------------------------------------------

  // One block of the game's sound as floats (null when it has none), and
  // whether it is silence.
  function pullBlock() {
    if (!t.audioWanted || t.ended) return null;
    var ptr = Module._web_audio_block();
    if (!ptr) return null;
    t.audioBlocks++;
    var s = new Int16Array(HEAPU8.buffer, ptr, 2048);
    var f = new Float32Array(2048);
    var loud = 0;
    for (var i = 0; i < 2048; i++) {
      loud |= s[i];
      f[i] = s[i] / 32768;
    }
    f.silent = loud === 0;
    return f;
  }

  // Plays blocks of 22050 Hz samples at the output's rate (`step` source
  // samples per output sample). Shared by the worklet and the fallback.
  var resamplerSource =
    'function Resampler(step) { this.step = step; this.q = []; this.cur = null; this.pos = 0; }\n' +
    'Resampler.prototype.fill = function (out, take) {\n' +
    '  for (var i = 0; i < out.length; i++) {\n' +
    '    while (!this.cur || this.pos >= this.cur.length) {\n' +
    '      if (this.cur) this.pos -= this.cur.length;\n' +
    '      this.cur = this.q.shift() || null;\n' +
    '      if (!this.cur) { this.pos = 0; out.fill(0, i); return; }\n' +
    '      take();\n' +
    '    }\n' +
    '    out[i] = this.cur[this.pos | 0];\n' +
    '    this.pos += this.step;\n' +
    '  }\n' +
    '};\n';
  var workletSource = resamplerSource +
    'class TalvexOut extends AudioWorkletProcessor {\n' +
    '  constructor(o) {\n' +
    '    super();\n' +
    '    this.r = new Resampler(o.processorOptions.step);\n' +
    '    this.port.onmessage = (e) => { if (e.data) this.r.q.push(e.data); else this.r.q.length = 0; };\n' +
    '  }\n' +
    '  process(inputs, outputs) {\n' +
    '    this.r.fill(outputs[0][0], () => this.port.postMessage(0));\n' +
    '    return true;\n' +
    '  }\n' +
    '}\n' +
    'registerProcessor("talvex-out", TalvexOut);\n';
  var Resampler = new Function(resamplerSource + 'return Resampler;')();

  // The output asks for one block for each block it takes; `give` hands it
  // one. A run of silent blocks suspends the output: the game's blocks are
  // then taken on a timer at the same pace, and the first that holds a
  // sound wakes the output again, starting with that block.
  function feeder(a, give, flush) {
    var quiet = 0;
    function watch() {
      a.timer = 0;
      if (t.audio !== a) return;
      var b = pullBlock();
      if (!b) return;
      if (b.silent) {
        a.timer = setTimeout(watch, 2048000 / 22050);
        return;
      }
      a.idle = false;
      quiet = 0;
      flush();  // the silence queued before the output stopped
      give(b);
      give(pullBlock());
      if (document.visibilityState !== 'hidden') a.ctx.resume();
    }
    return function feed() {
      if (a.idle || t.audio !== a) return;
      var b = pullBlock();
      if (!b) return;
      quiet = b.silent ? quiet + 1 : 0;
      give(b);
      if (quiet >= SILENT_BLOCKS) {
        a.idle = true;
        a.ctx.suspend();
        a.timer = setTimeout(watch, 2048000 / 22050);
      }
    };
  }

  function startWorklet(a, step) {
    var url = URL.createObjectURL(new Blob([workletSource], { type: 'application/javascript' }));
    return a.ctx.audioWorklet.addModule(url).then(function () {
      URL.revokeObjectURL(url);
      var node = new AudioWorkletNode(a.ctx, 'talvex-out', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { step: step } });
      var feed = feeder(a, function (b) { if (b) node.port.postMessage(b, [b.buffer]); },
        function () { node.port.postMessage(0); });
      node.port.onmessage = feed;  // one block asked for each block taken
      feed();
      feed();
      node.connect(a.ctx.destination);
      return node;
    });
  }

  function startScriptProcessor(a, step) {
    var node = a.ctx.createScriptProcessor(2048, 0, 1);
    var r = new Resampler(step);
    var feed = feeder(a, function (b) { if (b) r.q.push(b); }, function () { r.q.length = 0; });
    node.onaudioprocess = function (e) {
      var out = e.outputBuffer.getChannelData(0);
      if (r.q.length < 2) feed();
      r.fill(out, feed);
    };
    node.connect(a.ctx.destination);
    return node;
  }

  function audioStart() {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    var ctx;
    try {
      ctx = new AC({ sampleRate: 22050, latencyHint: 0.05 });
    } catch (e) {
      ctx = new AC();
    }
    var step = 22050 / ctx.sampleRate;
    var a = { ctx: ctx, node: null, idle: false, timer: 0 };
    t.audio = a;
    var worklet = ctx.audioWorklet && window.isSecureContext && params.get('audio') !== 'script';
    var started = worklet
      ? startWorklet(a, step).catch(function () { return startScriptProcessor(a, step); })
      : Promise.resolve(startScriptProcessor(a, step));
    started.then(function (node) {
      if (t.audio === a) a.node = node; else node.disconnect();
    });
    ctx.resume();
  }

  function audioStop() {
    if (!t.audio) return;
    if (t.audio.timer) clearTimeout(t.audio.timer);
    if (t.audio.node) t.audio.node.disconnect();
    t.audio.ctx.close();
    t.audio = null;
  }

  function unlockAudio() {
    t.gesture = true;
    if (!t.audioWanted) return;
    if (!t.audio) audioStart();
    else if (t.audio.ctx.state === 'suspended' && !t.audio.idle) t.audio.ctx.resume();
  }

  t.audioOpen = function () {
    t.audioWanted = true;
    if (t.gesture && !t.audio) audioStart();
  };

  t.audioClose = function () {
    t.audioWanted = false;
    audioStop();
  };

  // ---- the app around the game ---------------------------------------------------

  // The service worker keeps this version of the game for playing offline
  // and fetches a new one when it is published; the page says when a new
  // version has arrived (it starts at the next launch or reload).
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    var had = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      if (had) status('A new version of talvex is ready: reload the page to play it.');
      had = true;
    });
    (Module.talvexKept ? Module.talvexKept() : Promise.resolve()).then(function () {
      return navigator.serviceWorker.register('sw.js');
    }).catch(function (e) {
      console.warn('talvex: the game cannot be kept for playing offline: ' + e.message);
    });
  }

  function setUpPage() {
    var fs = document.getElementById('fullscreen');
    var root = document.documentElement;
    if (fs && (root.requestFullscreen || root.webkitRequestFullscreen) && document.fullscreenEnabled !== false) {
      fs.hidden = false;
      fs.addEventListener('click', function () {
        if (document.fullscreenElement) {
          document.exitFullscreen();
          return;
        }
        var go = root.requestFullscreen ? root.requestFullscreen({ navigationUI: 'hide' }) : root.webkitRequestFullscreen();
        if (go && go.then) {
          go.then(function () {
            if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('portrait');
          }).catch(function () { /* not on this device */ });
        }
        fs.blur();
      });
    }
    var about = document.getElementById('about');
    var help = document.getElementById('help');
    if (about && help) {
      help.addEventListener('click', function () { about.removeAttribute('data-closed'); help.blur(); });
      about.querySelector('.close').addEventListener('click', function () { about.setAttribute('data-closed', ''); });
    }
    document.addEventListener('dblclick', function (e) { e.preventDefault(); }, { passive: false });
  }
  if (typeof document !== 'undefined') {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUpPage);
    else setUpPage();
  }
})();
