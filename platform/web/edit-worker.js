// platform/web/edit-worker.js - the level page's measures (edit.js), in a
// worker of their own with their own instance of the level module, so the
// page and the game never wait for them. One message, { wasm, text }: the
// compiled module and the level text; each line goes back as soon as its
// stage is ready, { stage, line }, and { done, result } at the end. The
// page ends a measure by ending the worker.
/* global TalvexLevel */
'use strict';
importScripts('talvex-level.js');

self.onmessage = function (e) {
  var wasm = e.data.wasm;
  TalvexLevel({
    instantiateWasm: function (imports, receive) {
      WebAssembly.instantiate(wasm, imports).then(function (instance) { receive(instance, wasm); });
      return {};
    },
    talvexLine: function (stage, line) { self.postMessage({ stage: stage, line: line }); },
  }).then(function (L) {
    var result = L.ccall('web_level_measure', 'number', ['string'], [e.data.text]);
    self.postMessage({ done: true, result: result });
  });
};
