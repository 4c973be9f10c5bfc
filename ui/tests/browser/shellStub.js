// A stand-in for the desktop shell's script interface, injected before the page runs.
// It records every call, answers commands from fixtures and emits events when a test asks.
//
// Config (JSON, given to page.addInitScript):
//   windowLabel: 'main' | 'print-preview'
//   files: { [path]: base64 }                 read_pdf_path answers these bytes; others fail
//   answers: { [command]: Answer }             Answer: {value} | {error} | {bytes: base64} | {hold: true} | {sequence: [Answer]}
//   platform: 'Win32' | ...                    navigator.platform seen by the page
//   storage: { [key]: text }                   local storage before the page runs (first load only)
// window.__stub (for tests): calls, emit(event, payload), requestClose(), fileDrop(type, paths), setAnswer(name, answer),
//   release(name, answer, index?) for held calls (the oldest, or the index-th still held), listeners(event),
//   sentBytes(name, n), sentFiles(name, n).
(function (config) {
  'use strict';
  if (config.platform) {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => config.platform, configurable: true });
    try {
      Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined, configurable: true });
    } catch (e) {
      /* not every browser has it */
    }
  }
  if (config.storage && !sessionStorage.getItem('__stub_seeded')) {
    sessionStorage.setItem('__stub_seeded', '1');
    for (const [k, v] of Object.entries(config.storage)) localStorage.setItem(k, v);
  }

  const calls = [];
  const listeners = new Map();
  const closeHandlers = new Set();
  const dropHandlers = new Set();
  const answers = Object.assign({}, config.answers || {});
  const files = Object.assign({}, config.files || {});
  const held = new Map();

  function fromBase64(b64) {
    const bin = atob(b64);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  // Byte values are recorded by length and their first bytes as text, so tests can read them.
  function record(value) {
    if (value instanceof Uint8Array || value instanceof ArrayBuffer) {
      const u8 = value instanceof ArrayBuffer ? new Uint8Array(value) : value;
      let head = '';
      for (let i = 0; i < Math.min(8, u8.length); i++) head += String.fromCharCode(u8[i]);
      return { $bytes: u8.length, head };
    }
    if (Array.isArray(value)) return value.map(record);
    if (value && typeof value === 'object') {
      const out = {};
      for (const [k, v] of Object.entries(value)) out[k] = record(v);
      return out;
    }
    return value;
  }

  function answer(spec, name) {
    if (spec === undefined) return Promise.reject('Unknown command: ' + name);
    if (spec.sequence) {
      const next = spec.sequence.length > 1 ? spec.sequence.shift() : spec.sequence[0];
      return answer(next, name);
    }
    if (spec.hold) {
      return new Promise((resolve, reject) => {
        const list = held.get(name) || [];
        list.push({ resolve, reject });
        held.set(name, list);
      });
    }
    if ('error' in spec) return Promise.reject(spec.error);
    if ('bytes' in spec) return Promise.resolve(fromBase64(spec.bytes).buffer);
    return Promise.resolve(JSON.parse(JSON.stringify(spec.value === undefined ? null : spec.value)));
  }

  // The raw bytes of each call's "bytes" or "pdf" argument (or raw body), by call index.
  const rawBytes = new Map();
  // The files of each call's "files" argument ({name, bytes} records), by call index.
  const rawFiles = new Map();

  async function invoke(name, args, options) {
    const raw = args instanceof Uint8Array ? args : args && args.bytes instanceof Uint8Array ? args.bytes : args && args.pdf instanceof Uint8Array ? args.pdf : null;
    if (raw) rawBytes.set(calls.length, raw.slice());
    if (args && Array.isArray(args.files)) rawFiles.set(calls.length, args.files.map((f) => ({ name: f && f.name, bytes: f && f.bytes instanceof Uint8Array ? f.bytes.slice() : null })));
    calls.push({ kind: 'invoke', name, args: record(args), headers: options && options.headers ? options.headers : undefined, t: calls.length });
    if (name === 'read_pdf_path' && !(name in answers)) {
      const path = args && args.path;
      if (typeof path === 'string' && !/\.pdf$/i.test(path)) throw 'Only PDF files are supported';
      if (!(path in files)) throw 'Unable to read file: No such file or directory (os error 2)';
      return fromBase64(files[path]).buffer;
    }
    return answer(answers[name], name);
  }

  function listen(event, handler) {
    calls.push({ kind: 'listen', name: event, t: calls.length });
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (d) => handler(d);
    set.add(entry);
    return Promise.resolve(function unlisten() {
      calls.push({ kind: 'unlisten', name: event, t: calls.length });
      set.delete(entry);
    });
  }

  window.__ZARVO_SHELL__ = {
    invoke,
    listen,
    windowLabel: config.windowLabel || 'main',
    onCloseRequested(handler) {
      closeHandlers.add(handler);
      return () => closeHandlers.delete(handler);
    },
    onFileDrop(handler) {
      dropHandlers.add(handler);
      return () => dropHandlers.delete(handler);
    },
  };

  window.__stub = {
    calls,
    emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return 0;
      for (const h of Array.from(set)) h({ event, payload });
      return set.size;
    },
    listeners(event) {
      return (listeners.get(event) || new Set()).size;
    },
    requestClose() {
      calls.push({ kind: 'close-requested', t: calls.length });
      if (closeHandlers.size === 0) {
        invoke('quit_zarvo_pdf', {});
        return false;
      }
      for (const h of Array.from(closeHandlers)) h();
      return true;
    },
    /**
     * A file drag as the desktop shell reports it: the paths travel with 'drop' only, 'enter' and
     * 'over' carry the pointer's position and 'leave' nothing; anything else is refused.
     */
    fileDrop(type, paths) {
      let e;
      if (type === 'enter' || type === 'over') e = { type, position: { x: 10, y: 10 } };
      else if (type === 'leave') e = { type };
      else if (type === 'drop' && Array.isArray(paths)) e = { type, paths: paths.slice(), position: { x: 10, y: 10 } };
      else throw new Error('the shell sends no such file drag event: ' + JSON.stringify([type, paths]));
      for (const h of Array.from(dropHandlers)) h(e);
    },
    setAnswer(name, spec) {
      answers[name] = spec;
    },
    addFile(path, b64) {
      files[path] = b64;
    },
    release(name, spec, index) {
      const list = held.get(name) || [];
      const next = list.splice(index || 0, 1)[0];
      if (!next) return false;
      answer(spec, name).then(next.resolve, next.reject);
      return true;
    },
    /** Base64 of the bytes sent with the n-th call of a command. */
    sentBytes(name, n) {
      const call = calls.filter((c) => c.kind === 'invoke' && c.name === name)[n || 0];
      const raw = call && rawBytes.get(call.t);
      if (!raw) return null;
      let bin = '';
      for (let i = 0; i < raw.length; i++) bin += String.fromCharCode(raw[i]);
      return btoa(bin);
    },
    /** Names and base64 bytes of the files sent with the n-th call of a command. */
    sentFiles(name, n) {
      const call = calls.filter((c) => c.kind === 'invoke' && c.name === name)[n || 0];
      const files = call && rawFiles.get(call.t);
      if (!files) return null;
      return files.map((f) => {
        let bin = '';
        if (f.bytes) for (let i = 0; i < f.bytes.length; i++) bin += String.fromCharCode(f.bytes[i]);
        return { name: f.name, bytes: f.bytes ? btoa(bin) : null };
      });
    },
    invokes(name) {
      return calls.filter((c) => c.kind === 'invoke' && c.name === name);
    },
  };
});
