// worker.js - the engine worker: loads the WebAssembly core and answers the
// page's requests, one at a time. A request is {id, op, ...}; the answer is
// {id, ...} or {id, error}; a run also sends {id, progress: [done, total]}.
// The page cancels a run by ending this worker and starting another, and
// starts another as well after a request that grew the module's memory
// beyond kRenewBytes (answered with renew: true), which gives it back.
'use strict';

const kRenewBytes = 64 * 1024 * 1024;

let currentId = 0;
const ready = VestraneCore({
  onProgress: (done, total) => postMessage({ id: currentId, progress: [done, total] }),
});
const utf8 = new TextDecoder('utf-8', { fatal: true });
// The Windows-1252 bytes, in the module, of the text the last check
// accepted: the run's input.
let checked = null;

function forgetChecked(core) {
  if (checked) core._vsn_free(checked.at, checked.size);
  checked = null;
}

// The line (from 1) of a code unit of the text that pieces, joined with
// "\n", make; the window's line separators U+2028 and U+2029 count as
// breaks too.
function lineAt(pieces, offset) {
  let line = 1;
  for (const piece of pieces) {
    const end = Math.min(piece.length, offset);
    for (let i = 0; i < end; ++i) {
      const c = piece.charCodeAt(i);
      if (c === 0x0a || c === 0x2028 || c === 0x2029) ++line;
    }
    offset -= piece.length + 1;
    if (offset < 0) break;
    ++line;
  }
  return line;
}

// The text of a file that is valid UTF-8 and holds a character beyond ASCII,
// with "\n" breaks; null for any other file.
function utf8Text(bytes) {
  let high = false;
  for (let i = 0; i < bytes.length && !high; ++i) high = bytes[i] >= 0x80;
  if (!high) return null;
  try {
    return utf8.decode(bytes).replace(/\r\n?/g, '\n');
  } catch {
    return null;
  }
}

// Calls body(put) with input buffers that are wiped and freed afterwards,
// and the result cleared.
function withBuffers(core, body) {
  const buffers = [];
  const put = (bytes) => {
    const at = core._vsn_alloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    buffers.push([at, bytes.length]);
    return at;
  };
  try {
    return body(put);
  } finally {
    for (const [at, size] of buffers) core._vsn_free(at, size);
    core._vsn_clear_result();
  }
}

function resultBytes(core) {
  const at = core._vsn_result();
  return core.HEAPU8.slice(at, at + core._vsn_result_size());
}

// The Windows-1252 bytes of the page's text in a buffer of the module ({at,
// size}, which the caller frees with vsn_free), or the refused character
// ({refusal}: its code unit index, the character and its name). The page
// sends its text as pieces of whole lines, to be joined with "\n", or as its
// bytes when it has them from the worker.
function mapText(core, { pieces, bytes }) {
  if (bytes) {
    const at = core._vsn_alloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    return { at, size: bytes.length };
  }
  const length = pieces.reduce((sum, piece) => sum + piece.length + 1, -1);
  const ascii = asciiText(core, pieces, length);
  if (ascii) return ascii;
  const at = core._vsn_alloc(length * 2);
  try {
    const units = new Uint16Array(core.HEAPU8.buffer, at, length);
    let o = 0;
    for (const piece of pieces) {
      if (o > 0) units[o - 1] = 0x0a;
      for (let i = 0; i < piece.length; ++i) units[o + i] = piece.charCodeAt(i);
      o += piece.length + 1;
    }
    if (core._vsn_text_to_bytes(at, length) === 0) return { size: core._vsn_result_size(), at: core._vsn_take_result() };
  } finally {
    core._vsn_free(at, length * 2);
  }
  return {
    refusal: {
      offset: core._vsn_refusal_offset(),
      character: core._vsn_refusal_character(),
      name: core.UTF8ToString(core._vsn_refusal_name()),
    },
  };
}

// A text of ASCII characters only is its own Windows-1252 bytes (and its
// UTF-8, which the encoder writes into the module's buffer); null for any
// other text.
const asciiEncoder = new TextEncoder();
function asciiText(core, pieces, length) {
  const at = core._vsn_alloc(length);
  let o = 0;
  for (const [i, piece] of pieces.entries()) {
    if (i > 0) core.HEAPU8[at + o++] = 0x0a;
    const { read, written } = asciiEncoder.encodeInto(piece, core.HEAPU8.subarray(at + o, at + o + piece.length));
    // Every code unit took one byte: each was below 0x80.
    if (read !== piece.length || written !== piece.length) {
      core._vsn_free(at, length);
      return null;
    }
    o += written;
  }
  return { at, size: length };
}

// The Windows-1252 bytes of a text, or the refused character.
function textBytes(core, text) {
  const mapped = mapText(core, { pieces: [text] });
  if (mapped.refusal) return mapped;
  const bytes = core.HEAPU8.slice(mapped.at, mapped.at + mapped.size);
  core._vsn_free(mapped.at, mapped.size);
  return { bytes };
}

// The refusal of a character in the page's text, with its line.
const textRefusal = (pieces, refusal) => ({ refusal: { ...refusal, inText: true, line: lineAt(pieces, refusal.offset) } });

const operations = {
  hello(core) {
    return {
      version: core.UTF8ToString(core._vsn_version()),
      selfTestFailure: core.UTF8ToString(core._vsn_self_test_failure()),
    };
  },

  // What the action would do: the refused character of the text (as mapText
  // takes it) or the passphrase, otherwise the engine's messages, whether
  // the run follows, and the question to ask first about a weak passphrase
  // ('' for none). The text's bytes are kept for the run.
  check(core, { pieces, bytes, passphrase, method, algorithm, caption }) {
    forgetChecked(core);
    const mapped = mapText(core, { pieces, bytes });
    if (mapped.refusal) return textRefusal(pieces, mapped.refusal);
    checked = mapped;
    const pass = textBytes(core, passphrase);
    if (pass.refusal) {
      forgetChecked(core);  // no run follows
      return { refusal: pass.refusal };
    }
    return withBuffers(core, (put) => {
      const captionBytes = new TextEncoder().encode(caption + '\0');
      const at = put(pass.bytes);
      pass.bytes.fill(0);
      const runs = core._vsn_prepare(method, algorithm, at, pass.bytes.length, put(captionBytes)) === 1;
      const messages = new TextDecoder().decode(resultBytes(core));
      // A weak passphrase is asked about before encrypting; the empty one has had its message.
      let question = '';
      if (runs && method === 0 && pass.bytes.length > 0 && core._vsn_weak_question(at, pass.bytes.length) === 1)
        question = new TextDecoder().decode(resultBytes(core));
      return { runs, messages: messages === '' ? [] : messages.split('\n'), question };
    });
  },

  // Encodes or decodes the text the last check accepted; the result as the
  // page's text in Windows-1252 bytes, and whether it looks decoded with a
  // wrong passphrase.
  run(core, { passphrase, method, algorithm }) {
    if (!checked) throw new Error('no checked text');
    const pass = textBytes(core, passphrase);
    if (pass.refusal) throw new Error('unmappable character');
    try {
      return withBuffers(core, (put) => {
        const status = core._vsn_run(method, algorithm, put(pass.bytes), pass.bytes.length, checked.at, checked.size);
        pass.bytes.fill(0);
        if (status !== 0) throw new Error('run refused');
        const misdecoded = method === 1 && core._vsn_looks_misdecoded(core._vsn_result(), core._vsn_result_size()) === 1;
        return { bytes: resultBytes(core), misdecoded };
      });
    } finally {
      forgetChecked(core);
    }
  },

  // Drops the checked text when no run follows.
  forget(core) {
    forgetChecked(core);
    return {};
  },

  // A file's text: a string when the file is UTF-8, otherwise the page's
  // text in Windows-1252 bytes.
  open(core, { bytes }) {
    const text = utf8Text(bytes);
    if (text !== null) return { text };
    return withBuffers(core, (put) => {
      core._vsn_file_to_text(put(bytes), bytes.length);
      return { bytes: resultBytes(core) };
    });
  },

  // The bytes the text is saved as, or the refused character.
  save(core, { pieces, bytes }) {
    const mapped = mapText(core, { pieces, bytes });
    if (mapped.refusal) return textRefusal(pieces, mapped.refusal);
    try {
      core._vsn_file_bytes(mapped.at, mapped.size);
      return { bytes: resultBytes(core) };
    } finally {
      core._vsn_free(mapped.at, mapped.size);
      core._vsn_clear_result();
    }
  },

  // The algorithm index the text's first line names, or -1.
  identify(core, { firstLine }) {
    const mapped = textBytes(core, firstLine);
    if (mapped.refusal) return { algorithm: -1 };
    return withBuffers(core, (put) => ({ algorithm: core._vsn_identify(put(mapped.bytes), mapped.bytes.length) }));
  },
};

onmessage = async (event) => {
  const { id, op } = event.data;
  try {
    const core = await ready;
    currentId = id;
    const answer = operations[op](core, event.data);
    // A check leaves the run's input in the module; its memory is given back after the run.
    if (op !== 'check' && core.HEAPU8.length > kRenewBytes) answer.renew = true;
    // Bytes move to the page instead of being copied.
    postMessage({ id, ...answer }, answer.bytes ? [answer.bytes.buffer] : []);
  } catch (error) {
    postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
