// The game's files on their way to the page: the WebAssembly, the resource
// folders' packages and single pictures, each counted byte by byte for the
// loading screen, and written into the game's file system when they arrive.
// A package is FOLDER.json (where each file lies in FOLDER.data, and a
// picture's size) with FOLDER.data; the picture folders are also in the site
// file by file (tools/web-pack.py makes both).
'use strict';
window.HueMunchFiles = (function () {
  const root = '/resources';

  // `url` as bytes; onBytes(loaded, total) as they come. Rejects with a
  // message that names the file.
  async function fetchBytes(url, onBytes) {
    const name = url.replace(/\?.*$/, '');
    let response;
    try {
      // The answer index.html asked for with the page, if this is one.
      const early = window.HueMunchStart && window.HueMunchStart.take(url);
      response = await (early || fetch(url));
    } catch (e) {
      throw new Error('could not load ' + name + (navigator.onLine === false ? ' (no network)' : ''));
    }
    if (!response.ok) throw new Error('could not load ' + name + ' (' + response.status + ')');
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || !response.body.getReader) {
      const whole = new Uint8Array(await response.arrayBuffer());
      if (onBytes) onBytes(whole.length, whole.length);
      return whole;
    }
    const reader = response.body.getReader();
    const parts = [];
    let loaded = 0;
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (e) {
        throw new Error('could not load ' + name + ' (the connection broke off)');
      }
      if (chunk.done) break;
      parts.push(chunk.value);
      loaded += chunk.value.length;
      if (onBytes) onBytes(loaded, Math.max(total, loaded));
    }
    const bytes = new Uint8Array(loaded);
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
    if (onBytes) onBytes(loaded, loaded);
    return bytes;
  }

  async function fetchJson(url, onBytes) {
    const bytes = await fetchBytes(url, onBytes);
    try {
      return JSON.parse(new TextDecoder().decode(bytes));
    } catch (e) {
      throw new Error(url.replace(/\?.*$/, '') + ' is damaged');
    }
  }

  // The paths written so far, so that a package never writes a file twice.
  const written = new Set();
  function write(module, path, bytes) {
    if (written.has(path)) return;
    const slash = path.lastIndexOf('/');
    const dir = path.slice(0, slash);
    module.FS_createPath('/', dir.slice(1), true, true);
    module.FS_createDataFile(dir, path.slice(slash + 1), bytes, true, true, true);
    written.add(path);
  }

  // Writes a package's files (those not written yet) into the game's files.
  function unpack(module, index, data) {
    for (const e of index.files) {
      if (e.offset + e.size > data.length) throw new Error('a package is cut short');
      write(module, root + '/' + e.path, data.subarray(e.offset, e.offset + e.size));
    }
  }

  return {
    root,
    fetchBytes,
    fetchJson,
    write,
    unpack,
    has: (path) => written.has(path),
  };
})();
