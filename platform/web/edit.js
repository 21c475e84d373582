// platform/web/edit.js - the level page (edit.html): the level's text in an
// editor, its errors as the designer types, the level playing beside it in
// the game's own play screen (talvex.js in 'edit' mode), its measures from a
// worker, and Share, which gives a link to the game page that plays it.
//
// The level module (talvex-level.js / .wasm, game/web_level.cpp) checks the
// text here, 300 ms after the last keystroke, with the game's compiler and
// loader; a text that passes restarts the level in the frame and starts the
// measures in a new worker (edit-worker.js) with its own instance of the
// module: a newer text ends the running measure by ending its worker. Share
// makes the link with the module's own deflater, the format the game and
// `talvex-level link` use.
//
// The text is kept in this browser (localStorage) between visits. The page
// opened with "#level=..." (the game page's Edit button) starts with that
// link's text.
(function () {
  'use strict';
  var CHECK_DELAY_MS = 300;
  var DRAFT_KEY = 'talvex-level-draft';
  var STAGES = ['the solution', 'every rope at step 0', 'luck', 'stalls', 'every order', 'windows', 'fewer cuts'];
  var STARTER = [
    '# A ball on two ropes over two pots. Cut c, then a as the ball swings',
    '# back out over the blue pot.',
    'title Swing Low',
    'theme space',
    '',
    'pin left at 60 40',
    'pin right at 180 40',
    'blue ball b at 120 120',
    'blue pot home at 40 232',
    'red pot trap at 200 232',
    'rope a from left to b slack -3.3',
    'rope c from right to b slack -3.3',
    '',
    'solution',
    'tap 150 80 step 30 cuts c',
    'tap 62 46 step 70 cuts a',
    ''].join('\n');

  var text = document.getElementById('text');
  var gutter = document.getElementById('gutter');
  var errors = document.getElementById('errors');
  var lines = document.getElementById('measure-lines');
  var linkBox = document.getElementById('link');
  var shareOut = document.getElementById('share-out');
  var shareSaid = document.getElementById('share-said');

  var page = {
    level: null,          // the level module: check, link, unlink
    wasm: null,           // its compiled program, shared with the workers
    checked: null,        // the text last checked
    good: null,           // the last text that passed, now playing
    error: null,          // the last check's message ('' when it passed)
    errorLine: 0,
    worker: null,
    measured: [],         // lines of the running or last measure
    measuring: false,
    started: false,       // the game has been started
  };
  window.talvexLevelPage = page;

  // ---- the editor --------------------------------------------------------------

  function drawGutter() {
    var n = text.value.split('\n').length;
    var out = [];
    for (var i = 1; i <= n; i++) out.push(i === page.errorLine ? '<span class="bad">' + i + '</span>' : String(i));
    gutter.innerHTML = out.join('\n');
    gutter.scrollTop = text.scrollTop;
  }

  function selectLine(line) {
    var at = 0;
    for (var i = 1; i < line; i++) at = text.value.indexOf('\n', at) + 1;
    var end = text.value.indexOf('\n', at);
    text.focus();
    text.setSelectionRange(at, end < 0 ? text.value.length : end);
  }

  function showError(message) {
    errors.textContent = '';
    page.errorLine = 0;
    if (!message) {
      errors.className = 'ok';
      errors.textContent = 'The level compiles.';
      drawGutter();
      return;
    }
    errors.className = '';
    var m = /^(\d+): ([\s\S]*)$/.exec(message);
    if (m) {
      page.errorLine = Number(m[1]);
      var go = document.createElement('button');
      go.type = 'button';
      go.textContent = 'Line ' + m[1];
      go.addEventListener('click', function () { selectLine(page.errorLine); });
      errors.appendChild(go);
      errors.appendChild(document.createTextNode(': ' + m[2]));
    } else {
      errors.textContent = message;
    }
    drawGutter();
  }

  // ---- checking, playing and measuring -------------------------------------------

  var timer = 0;
  function changed() {
    drawGutter();
    try { localStorage.setItem(DRAFT_KEY, text.value); } catch (e) { /* private mode: not kept */ }
    shareOut.hidden = true;
    clearTimeout(timer);
    timer = setTimeout(check, CHECK_DELAY_MS);
  }

  function check() {
    if (!page.level || text.value === page.checked) return;
    var t = text.value;
    page.checked = t;
    var message = page.level.check(t);
    page.error = message;
    showError(message);
    if (message) {
      if (!page.started) document.getElementById('status').textContent = 'The level plays here once its text compiles.';
      return;
    }
    page.good = t;
    play(t);
    measure(t);
  }

  function play(t) {
    if (!page.started) {
      Module.talvexText = t;
      Module.talvexGeneration = 1;
      page.started = true;
      Module.talvexStart();
    } else if (Module.talvex) {
      Module.talvex.setLevel(t);
    }
  }

  function addLine(stage, line) {
    var li = document.createElement('li');
    li.textContent = line.replace(/^ {2}/, '');
    var waiting = lines.querySelector('li.waiting');
    lines.insertBefore(li, waiting);
    if (waiting) {
      waiting.textContent = stage + 1 < STAGES.length && stage >= 0
        ? 'measuring ' + STAGES[stage + 1] + '\u2026' : '';
      if (!waiting.textContent) waiting.remove();
    }
    page.measured.push(line);
  }

  function measure(t) {
    if (page.worker) page.worker.terminate();
    page.worker = null;
    page.measured = [];
    page.measuring = true;
    lines.innerHTML = '';
    var waiting = document.createElement('li');
    waiting.className = 'waiting';
    waiting.textContent = 'measuring ' + STAGES[0] + '\u2026';
    lines.appendChild(waiting);
    var w = new Worker('edit-worker.js?v=' + encodeURIComponent(Module.talvexVersion));
    page.worker = w;
    w.onmessage = function (e) {
      if (page.worker !== w) return;
      if (e.data.done) {
        page.measuring = false;
        var left = lines.querySelector('li.waiting');
        if (left) left.remove();
        w.terminate();
        page.worker = null;
        return;
      }
      addLine(e.data.stage, e.data.line);
    };
    w.onerror = function (e) {
      console.error('talvex: the measures stopped: ' + e.message);
      page.measuring = false;
    };
    w.postMessage({ wasm: page.wasm, text: t });
  }

  // ---- Share ---------------------------------------------------------------------

  function share() {
    clearTimeout(timer);
    check();
    shareOut.hidden = false;
    var fragment = page.level ? page.level.link(text.value) : '';
    if (!fragment) {
      linkBox.value = '';
      shareSaid.textContent = page.level ? page.level.message() : 'The page is still loading.';
      return;
    }
    var url = new URL('index.html#' + fragment, location.href).href;
    linkBox.value = url;
    linkBox.select();
    shareSaid.textContent = 'The link plays this level in the game.';
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(url).then(function () {
        shareSaid.textContent = 'Copied. The link plays this level in the game.';
      }).catch(function () { /* not allowed here: the link stays selected for copying */ });
    }
  }

  // ---- start ---------------------------------------------------------------------

  function restart() {
    if (page.good !== null && Module.talvex) Module.talvex.setLevel(page.good);
  }

  function start(L, wasm) {
    page.wasm = wasm;
    page.level = {
      check: L.cwrap('web_level_check', 'string', ['string']),
      link: L.cwrap('web_level_link', 'string', ['string']),
      unlink: L.cwrap('web_level_unlink', 'string', ['string']),
      message: L.cwrap('web_level_message', 'string', []),
    };
    var first = null;
    if (location.hash.indexOf('#level=') === 0) {
      first = page.level.unlink(location.hash);
      if (!first) showError(page.level.message());
    }
    if (first === null || first === '') {
      try { first = localStorage.getItem(DRAFT_KEY); } catch (e) { first = null; }
    }
    text.value = first || STARTER;
    drawGutter();
    var damaged = errors.textContent;
    check();
    if (damaged && page.error !== null) errors.textContent = damaged + '\n' + errors.textContent;
  }

  text.addEventListener('input', changed);
  text.addEventListener('scroll', function () { gutter.scrollTop = text.scrollTop; });
  text.addEventListener('keydown', function (e) {
    if (e.key !== 'Tab' || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    document.execCommand('insertText', false, '    ');
  });
  document.getElementById('restart').addEventListener('click', function (e) { restart(); e.currentTarget.blur(); });
  document.getElementById('solution').addEventListener('click', function (e) {
    if (Module.talvex) Module.talvex.key(112);  // P, as on the keyboard
    e.currentTarget.blur();
  });
  document.getElementById('share').addEventListener('click', share);
  drawGutter();

  // The level module: compiled once, instantiated here and in every worker.
  var wasmPromise = typeof WebAssembly.compileStreaming === 'function'
    ? WebAssembly.compileStreaming(fetch('talvex-level.wasm')).catch(function () {
      return fetch('talvex-level.wasm').then(function (r) { return r.arrayBuffer(); }).then(WebAssembly.compile);
    })
    : fetch('talvex-level.wasm').then(function (r) { return r.arrayBuffer(); }).then(WebAssembly.compile);
  wasmPromise.then(function (wasm) {
    return TalvexLevel({
      instantiateWasm: function (imports, receive) {
        WebAssembly.instantiate(wasm, imports).then(function (instance) { receive(instance, wasm); });
        return {};
      },
    }).then(function (L) { start(L, wasm); });
  }).catch(function (e) {
    errors.textContent = 'The level page could not be loaded: ' + e.message;
    console.error('talvex: cannot load the level module: ' + e.message);
  });
})();
