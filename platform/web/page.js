// platform/web/page.js - the page's side of the browser backend
// (platform/web.cpp), placed before the generated loader in talvex.js.
//
// Before main runs it fetches talvex.pak from beside the page into /game/
// and mounts /user/ from IndexedDB; every change under /user/ is written
// back to IndexedDB at once. It lays out the canvas at a whole-number scale,
// turns pointer events into stylus messages, keys into key messages and
// the page's focus and visibility into focus messages, and starts the sound output at the first
// tap or key.
//
// Test mode (?ticks=N in the address): the game stops after each present;
// Module.talvex.runTo(n) lets it run until n frames have been presented and
// resolves once it has stopped there (or has ended). Module.talvex.frame()
// reads back the last frame shown (240 x 320 RGB 5-6-5 values) and
// Module.talvex.synced() resolves when the saves have reached IndexedDB.
// ?audio=script plays the sound through the ScriptProcessor fallback, as
// where the page is not a secure context and has no AudioWorklet.
(function () {
  'use strict';
  var W = 240, H = 320;
  var MSG_DOWN = 1, MSG_MOVE = 2, MSG_UP = 3, MSG_FOCUS_GAINED = 4, MSG_FOCUS_LOST = 5, MSG_QUIT = 6, MSG_KEY = 7;
  var params = new URLSearchParams(typeof location !== 'undefined' ? location.search : '');
  var testTicks = Math.max(0, parseInt(params.get('ticks') || '0', 10) || 0);

  var t = {
    testTicks: testTicks,
    queue: [],             // pending messages: [kind, x, y]
    canvas: null,
    ctx: null,
    pointer: null,         // id of the pointer that is the stylus while pressed
    at: [-1, -1],          // frame pixel of its last message
    focused: true,
    frames: 0,             // frames presented
    limit: 0,              // test mode: the game stops once `frames` reaches it
    resume: null,          // test mode: lets the stopped game go on
    stopWaiters: [],
    ended: false,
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

  function prepareFiles() {
    FS.mkdir('/game');
    FS.mkdir('/user');
    FS.mount(IDBFS, {}, '/user');
    addRunDependency('talvex-user');
    FS.syncfs(true, function (err) {
      if (err) console.error('talvex: could not read the saves kept in this browser: ' + err);
      watchUserFiles();
      removeRunDependency('talvex-user');
    });
    addRunDependency('talvex-pack');
    status('Loading\u2026');
    fetch('talvex.pak').then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) {
      FS.writeFile('/game/talvex.pak', new Uint8Array(bytes));
      status('');
      removeRunDependency('talvex-pack');
    }).catch(function (e) {
      status('The game data (talvex.pak) could not be loaded: ' + e.message);
      console.error('talvex: cannot fetch talvex.pak: ' + e.message);
    });
  }

  Module.preRun = [].concat(Module.preRun || [], [prepareFiles]);
  Module.print = Module.print || function (text) { console.log(text); };
  Module.printErr = Module.printErr || function (text) { console.error(text); };

  // ---- display ---------------------------------------------------------------

  // The largest whole number of device pixels per frame pixel that fits the
  // canvas's box; the rest of the box is a black letterbox.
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

  function onPointer(e) {
    var p = framePoint(e);
    if (e.type === 'pointerdown') {
      if (t.pointer !== null || !p.inside || (e.pointerType === 'mouse' && e.button !== 0)) return;
      t.pointer = e.pointerId;
      try { t.canvas.setPointerCapture(e.pointerId); } catch (err) { /* already gone */ }
      t.queue.push([MSG_DOWN, p.x, p.y]);
    } else if (e.pointerId !== t.pointer) {
      return;  // moves while up mean nothing; other fingers are ignored
    } else if (e.type === 'pointermove') {
      if (p.x === t.at[0] && p.y === t.at[1]) return;  // still on the same frame pixel
      t.queue.push([MSG_MOVE, p.x, p.y]);
    } else {  // pointerup, pointercancel
      t.pointer = null;
      t.queue.push([MSG_UP, p.x, p.y]);
    }
    t.at = [p.x, p.y];
    e.preventDefault();
  }

  // Esc, Enter and Backspace as their key codes (Backspace also repeating),
  // printable characters as typed. Keys with Ctrl, Alt or Meta belong to the
  // browser.
  function onKey(e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    var k = e.key, code = 0;
    if (k === 'Escape' || k === 'Enter') code = e.repeat ? 0 : (k === 'Escape' ? 27 : 13);
    else if (k === 'Backspace') code = 8;
    else if (k.length === 1 && k.charCodeAt(0) >= 32 && k.charCodeAt(0) <= 126) code = k.charCodeAt(0);
    if (!code) return;
    t.queue.push([MSG_KEY, code, 0]);
    e.preventDefault();
  }

  function onFocusChange() {
    // A page in the background is silent (and, without animation frames,
    // stopped); the sound goes on where it was when the page comes back.
    if (t.audio) {
      if (document.visibilityState === 'hidden') t.audio.ctx.suspend();
      else if (t.audio.ctx.state === 'suspended') t.audio.ctx.resume();
    }
    var now = document.visibilityState === 'visible' && document.hasFocus();
    if (now === t.focused) return;
    t.focused = now;
    t.queue.push([now ? MSG_FOCUS_GAINED : MSG_FOCUS_LOST, 0, 0]);
  }

  t.open = function () {
    t.canvas = Module.canvas || document.getElementById('game');
    if (!t.canvas) return -1;
    t.ctx = t.canvas.getContext('2d', { alpha: false });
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
    return t.testTicks;
  };

  t.close = function () {
    t.ended = true;
    audioStop();
    status('Thanks for playing. Reload the page to play again.');
    wakeStopWaiters();
  };

  t.show = function (ptr) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, ptr, W * H * 4);
    t.ctx.putImageData(new ImageData(pixels, W, H), 0, 0);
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

  t.postQuit = function () { t.queue.push([MSG_QUIT, 0, 0]); };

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

  t.waitFrame = function (frames) {
    t.frames = frames;
    if (!t.testTicks) return new Promise(function (r) { requestAnimationFrame(function () { r(); }); });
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

  // One block of the game's sound as floats, or null when it has none.
  function pullBlock() {
    if (!t.audioWanted || t.ended) return null;
    var ptr = Module._web_audio_block();
    if (!ptr) return null;
    t.audioBlocks++;
    var s = new Int16Array(HEAPU8.buffer, ptr, 2048);
    var f = new Float32Array(2048);
    for (var i = 0; i < 2048; i++) f[i] = s[i] / 32768;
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
    '    this.port.onmessage = (e) => { this.r.q.push(e.data); };\n' +
    '  }\n' +
    '  process(inputs, outputs) {\n' +
    '    this.r.fill(outputs[0][0], () => this.port.postMessage(0));\n' +
    '    return true;\n' +
    '  }\n' +
    '}\n' +
    'registerProcessor("talvex-out", TalvexOut);\n';
  var Resampler = new Function(resamplerSource + 'return Resampler;')();

  function startWorklet(ctx, step) {
    var url = URL.createObjectURL(new Blob([workletSource], { type: 'application/javascript' }));
    return ctx.audioWorklet.addModule(url).then(function () {
      URL.revokeObjectURL(url);
      var node = new AudioWorkletNode(ctx, 'talvex-out', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { step: step } });
      function feed() {
        var b = pullBlock();
        if (b) node.port.postMessage(b, [b.buffer]);
      }
      node.port.onmessage = feed;  // one block asked for each block taken
      feed();
      feed();
      node.connect(ctx.destination);
      return node;
    });
  }

  function startScriptProcessor(ctx, step) {
    var node = ctx.createScriptProcessor(2048, 0, 1);
    var r = new Resampler(step);
    node.onaudioprocess = function (e) {
      var out = e.outputBuffer.getChannelData(0);
      if (r.q.length < 2) {
        var b = pullBlock();
        if (b) r.q.push(b);
      }
      r.fill(out, function () {
        var b = pullBlock();
        if (b) r.q.push(b);
      });
    };
    node.connect(ctx.destination);
    return node;
  }

  function audioStart() {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    var ctx;
    try {
      ctx = new AC({ sampleRate: 22050 });
    } catch (e) {
      ctx = new AC();
    }
    var step = 22050 / ctx.sampleRate;
    var a = { ctx: ctx, node: null };
    t.audio = a;
    var worklet = ctx.audioWorklet && window.isSecureContext && params.get('audio') !== 'script';
    var started = worklet
      ? startWorklet(ctx, step).catch(function () { return startScriptProcessor(ctx, step); })
      : Promise.resolve(startScriptProcessor(ctx, step));
    started.then(function (node) {
      if (t.audio === a) a.node = node; else node.disconnect();
    });
    ctx.resume();
  }

  function audioStop() {
    if (!t.audio) return;
    if (t.audio.node) t.audio.node.disconnect();
    t.audio.ctx.close();
    t.audio = null;
  }

  function unlockAudio() {
    t.gesture = true;
    if (!t.audioWanted) return;
    if (!t.audio) audioStart();
    else if (t.audio.ctx.state === 'suspended') t.audio.ctx.resume();
  }

  t.audioOpen = function () {
    t.audioWanted = true;
    if (t.gesture && !t.audio) audioStart();
  };

  t.audioClose = function () {
    t.audioWanted = false;
    audioStop();
  };
})();
