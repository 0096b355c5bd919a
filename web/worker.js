// worker.js - the engine worker: loads the WebAssembly core and answers the
// page's requests, one at a time. A request is {id, op, ...}; the answer is
// {id, ...} or {id, error}; a run also sends {id, progress: [done, total]}.
// The page cancels a run by ending this worker and starting another.
'use strict';

let currentId = 0;
const ready = VestraneCore({
  onProgress: (done, total) => postMessage({ id: currentId, progress: [done, total] }),
});
const utf16 = new TextDecoder('utf-16le');
const utf8 = new TextDecoder('utf-8', { fatal: true });
// The Windows-1252 bytes of the text the last check accepted, for the run.
let checkedText = null;

function forgetCheckedText() {
  if (checkedText) checkedText.fill(0);
  checkedText = null;
}

// The line (from 1) of a text's code unit; the window's line separators
// U+2028 and U+2029 count as breaks too.
function lineAt(text, offset) {
  let line = 1;
  for (let i = 0; i < offset; ++i) {
    const c = text.charCodeAt(i);
    if (c === 0x0a || c === 0x2028 || c === 0x2029) ++line;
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

// Calls body(core) with input buffers that are wiped and freed afterwards.
function withBuffers(core, body) {
  const buffers = [];
  const put = (bytes) => {
    const at = core._vsn_alloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    buffers.push([at, bytes.length]);
    return at;
  };
  const putText = (text) => {
    const at = core._vsn_alloc(text.length * 2);
    const units = new Uint16Array(core.HEAPU8.buffer, at, text.length);
    for (let i = 0; i < text.length; ++i) units[i] = text.charCodeAt(i);
    buffers.push([at, text.length * 2]);
    return at;
  };
  try {
    return body(put, putText);
  } finally {
    for (const [at, size] of buffers) core._vsn_free(at, size);
    core._vsn_clear_result();
  }
}

function resultBytes(core) {
  const at = core._vsn_result();
  return core.HEAPU8.slice(at, at + core._vsn_result_size());
}

function resultText(core) {
  const at = core._vsn_result();
  return utf16.decode(core.HEAPU8.subarray(at, at + core._vsn_result_size()));
}

// The Windows-1252 bytes of a text, or the refused character: its code
// unit index, the character and its name.
function textBytes(core, text) {
  return withBuffers(core, (put, putText) => {
    if (core._vsn_text_to_bytes(putText(text), text.length) === 0) return { bytes: resultBytes(core) };
    return {
      refusal: {
        offset: core._vsn_refusal_offset(),
        character: core._vsn_refusal_character(),
        name: core.UTF8ToString(core._vsn_refusal_name()),
      },
    };
  });
}

const operations = {
  hello(core) {
    return {
      version: core.UTF8ToString(core._vsn_version()),
      selfTestFailure: core.UTF8ToString(core._vsn_self_test_failure()),
    };
  },

  // What the action would do: the refused character of the text (pieces of
  // whole lines) or the passphrase, otherwise the engine's messages and
  // whether the run follows. The text's bytes are kept for the run.
  check(core, { pieces, passphrase, method, algorithm, caption }) {
    forgetCheckedText();
    const text = pieces.join('\n');
    const textResult = textBytes(core, text);
    if (textResult.refusal) return { refusal: { ...textResult.refusal, inText: true, line: lineAt(text, textResult.refusal.offset) } };
    const pass = textBytes(core, passphrase);
    if (pass.refusal) return { refusal: pass.refusal };
    checkedText = textResult.bytes;
    return withBuffers(core, (put) => {
      const captionBytes = new TextEncoder().encode(caption + '\0');
      const runs = core._vsn_prepare(method, algorithm, put(pass.bytes), pass.bytes.length, put(captionBytes));
      pass.bytes.fill(0);
      const messages = new TextDecoder().decode(resultBytes(core));
      return { runs: runs === 1, messages: messages === '' ? [] : messages.split('\n') };
    });
  },

  // Encodes or decodes the text the last check accepted; the result's text
  // and whether it looks decoded with a wrong passphrase.
  run(core, { passphrase, method, algorithm }) {
    const input = { bytes: checkedText };
    checkedText = null;
    const pass = textBytes(core, passphrase);
    if (!input.bytes || pass.refusal) throw new Error('no checked text');
    return withBuffers(core, (put) => {
      const status = core._vsn_run(
        method, algorithm, put(pass.bytes), pass.bytes.length, put(input.bytes), input.bytes.length);
      pass.bytes.fill(0);
      input.bytes.fill(0);
      if (status !== 0) throw new Error('run refused');
      // The processed bytes stay in the module for the check and the text.
      const size = core._vsn_result_size();
      const out = core._vsn_take_result();
      try {
        const misdecoded = method === 1 && core._vsn_looks_misdecoded(out, size) === 1;
        core._vsn_bytes_to_text(out, size);
        return { text: resultText(core), misdecoded };
      } finally {
        core._vsn_free(out, size);
      }
    });
  },

  open(core, { bytes }) {
    const text = utf8Text(bytes);
    if (text !== null) return { text };
    return withBuffers(core, (put) => {
      core._vsn_file_to_text(put(bytes), bytes.length);
      return { text: resultText(core) };
    });
  },

  // The bytes the text is saved as, or the refused character.
  save(core, { pieces }) {
    const text = pieces.join('\n');
    const mapped = textBytes(core, text);
    if (mapped.refusal) return { refusal: { ...mapped.refusal, inText: true, line: lineAt(text, mapped.refusal.offset) } };
    return withBuffers(core, (put) => {
      core._vsn_file_bytes(put(mapped.bytes), mapped.bytes.length);
      return { bytes: resultBytes(core) };
    });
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
    // Bytes move to the page instead of being copied.
    postMessage({ id, ...answer }, answer.bytes ? [answer.bytes.buffer] : []);
  } catch (error) {
    postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
