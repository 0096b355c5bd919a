// page.js - the main window in the page: the handlers of its controls, the
// info window, the message box, and long runs in the engine worker with a
// progress dialog. Nothing is stored: the text and the passphrase live in
// the page's fields and, during a request, in the worker.
'use strict';

const kEncodeCaption = '-E-N-c-o-d-e-';
const kDecodeCaption = '-D-E-c-o-d-e-';
const kMethodEncode = 0;
const kMethodDecode = 1;
const kMsgUnknownAlgorithm = 'Kein bekannter Algorithmus!';
const kMsgImplausibleText =
  'Der entschlüsselte Text sieht nicht nach Text aus – vermutlich falsches Passwort oder falscher Algorithmus. ' +
  'Strg+Z stellt den Text wieder her.';
const kUnchanged = 'Es wurde nichts verändert.';
const kNotSaved = 'Der Text wurde nicht gespeichert.';
// A run that lasts longer than this shows the progress dialog.
const kProgressDelayMs = 500;
const kProgressSteps = 1000;

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// The engine worker
// ---------------------------------------------------------------------------

class Cancelled extends Error {}

// Requests to the engine worker, answered in order. cancel() ends the worker
// (and with it a run and the copies of text and passphrase it holds) and
// starts a fresh one.
class Engine {
  constructor() {
    this.url = URL.createObjectURL(new Blob([self.VestraneEngineSource], { type: 'text/javascript' }));
    this.nextId = 1;
    this.start();
  }

  start() {
    this.pending = new Map();
    this.worker = new Worker(this.url);
    this.worker.onmessage = (event) => {
      const { id, progress, error } = event.data;
      const request = this.pending.get(id);
      if (!request) return;
      if (progress) {
        if (request.onProgress) request.onProgress(progress[0], progress[1]);
        return;
      }
      this.pending.delete(id);
      if (error === undefined) {
        // A fresh worker gives back the memory a large text took.
        if (event.data.renew && this.pending.size === 0) this.renew();
        request.resolve(event.data);
        return;
      }
      // A module that failed (it aborts on anything thrown) is not asked again.
      request.reject(new Error(error));
      this.restart(new Error(error));
    };
    // A module that aborted cannot be trusted with the next request.
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.restart(new Error(event.message || 'Fehler im Rechenteil'));
    };
  }

  restart(reason) {
    const pending = [...this.pending.values()];
    this.renew();
    for (const request of pending) request.reject(reason);
  }

  renew() {
    this.worker.terminate();
    this.start();
  }

  // transfer: buffers of data that move to the worker instead of being copied.
  request(op, data = {}, onProgress = null, transfer = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      this.worker.postMessage({ id, op, ...data }, transfer);
    });
  }

  cancel() {
    this.restart(new Cancelled('Abgebrochen'));
  }
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------

// A radio group whose selection from the program runs its click handler, as
// a click does; selecting the selected item does nothing.
class RadioGroup {
  constructor(element, onClick) {
    this.element = element;
    this.items = [...element.querySelectorAll('input[type=radio]')];
    this.onClick = onClick;
    for (const item of this.items) item.addEventListener('change', () => this.onClick());
  }
  get itemIndex() {
    return this.items.findIndex((item) => item.checked);
  }
  set itemIndex(index) {
    if (index === this.itemIndex) return;
    this.items[index].checked = true;
    this.onClick();
  }
  set enabled(on) {
    this.element.disabled = !on;
  }
}

// The message box: modal, one OK button, the program's name as caption.
const messageQueue = [];
function showMessage(text) {
  return new Promise((resolve) => {
    messageQueue.push({ text, resolve });
    if (messageQueue.length === 1) showNextMessage();
  });
}
function showNextMessage() {
  const box = $('MessageBox');
  $('MessageText').textContent = messageQueue[0].text;
  box.showModal();
  $('MessageOk').focus();
}
$('MessageBox').addEventListener('close', () => {
  messageQueue.shift().resolve();
  if (messageQueue.length > 0) showNextMessage();
});
$('MessageOk').addEventListener('click', () => $('MessageBox').close());

// The question box: modal, "Ja" and "Nein"; "Nein" has the focus, and Escape
// answers it. Resolves to true for "Ja".
function askQuestion(text) {
  const box = $('QuestionBox');
  $('QuestionText').textContent = text;
  box.returnValue = '';
  box.showModal();
  $('QuestionNo').focus();
  return new Promise((resolve) => {
    box.addEventListener('close', () => resolve(box.returnValue === 'yes'), { once: true });
  });
}
$('QuestionYes').addEventListener('click', () => $('QuestionBox').close('yes'));
$('QuestionNo').addEventListener('click', () => $('QuestionBox').close('no'));

// "„é“ (U+00E9)": a character for a message.
function nameOf(refusal) {
  return `„${String.fromCodePoint(refusal.character)}“ (${refusal.name})`;
}

// The message for a character Windows-1252 cannot represent (the worker
// tells the line of one in the text).
function refusalMessage(refusal, outcome) {
  if (!refusal.inText) {
    return `Das Passwort enthält das Zeichen ${nameOf(refusal)}, das Windows-1252 nicht darstellen kann. ${outcome}`;
  }
  return `Der Text enthält in Zeile ${refusal.line} das Zeichen ${nameOf(refusal)}, das Windows-1252 nicht darstellen kann. ${outcome}`;
}

// ---------------------------------------------------------------------------
// The text box
// ---------------------------------------------------------------------------

const Editor = self.VestraneEditor;
// Lines split off or joined in one step of the main thread: a few
// milliseconds, after which the page draws and takes input again.
const kLinesPerStep = 100000;

// Gives the page a turn (drawing, input, a cancel) and throws Cancelled when
// the work was cancelled meanwhile.
const nextStep = (isCancelled) => new Promise((resolve, reject) => {
  setTimeout(() => (isCancelled() ? reject(new Cancelled('Abgebrochen')) : resolve()), 0);
});

// The engine's text out: Windows-1252 bytes with "\n" breaks. The decoder's
// windows-1252 maps the five bytes Windows-1252 leaves undefined to the C1
// controls of the same number, as the engine does.
const cp1252 = new TextDecoder('windows-1252');
// Characters split into lines in one step (a byte is a character).
const kCharactersPerStep = 4 * 1024 * 1024;

// The editor's document of a text the worker sent: a string with "\n"
// breaks, or its Windows-1252 bytes, built a step's characters at a time;
// the first line of a step continues the last line of the one before (and
// a pair of UTF-16 surrogates that a step splits is joined again there).
async function documentOf({ text, bytes }, isCancelled) {
  const size = text === undefined ? bytes.length : text.length;
  const slice = (from, to) => (text === undefined ? cp1252.decode(bytes.subarray(from, to)) : text.slice(from, to));
  let doc = null;
  for (let start = 0; start < size || !doc;) {
    const end = Math.min(size, start + kCharactersPerStep);
    const part = Editor.Text.of(slice(start, end).split('\n'));
    doc = doc ? doc.append(part) : part;
    start = end;
    if (start < size) await nextStep(isCancelled);
  }
  return doc;
}

// A document's text as pieces of whole lines; joined with "\n" they are the text.
async function piecesOf(doc, isCancelled) {
  const pieces = [];
  let lines = [];
  for (const iterator = doc.iterLines(); !iterator.next().done;) {
    lines.push(iterator.value);
    if (lines.length === kLinesPerStep) {
      pieces.push(lines.join('\n'));
      lines = [];
      await nextStep(isCancelled);
    }
  }
  if (lines.length > 0 || pieces.length === 0) pieces.push(lines.join('\n'));
  return pieces;
}

// The text box: an editor that lays out only the lines in view, so that a
// text of millions of lines opens, runs, undoes and saves while the page
// stays responsive. Its editable element is #Memo1, which also has a text
// area's value. Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) undo and redo edits, and
// each change the program makes (a run, an open, a clear) as one step; Tab
// inserts a tab, Escape and then Tab leave the box.
class TextBox {
  constructor(parent, attributes, onFiles, onChange) {
    const insertTab = (view) => {
      view.dispatch({ ...view.state.replaceSelection('\t'), scrollIntoView: true, userEvent: 'input.type' });
      return true;
    };
    const hasFiles = (event) => event.dataTransfer && event.dataTransfer.types.includes('Files');
    this.extensions = [
      Editor.history(),
      Editor.EditorState.tabSize.of(8),
      Editor.keymap.of([
        { key: 'Tab', run: insertTab },
        { key: 'Enter', run: Editor.insertNewline },
        { key: 'Mod-z', run: Editor.undo, preventDefault: true },
        { key: 'Mod-y', run: Editor.redo, preventDefault: true },
        { key: 'Shift-Mod-z', run: Editor.redo, preventDefault: true },
        ...Editor.standardKeymap,
      ]),
      Editor.EditorView.contentAttributes.of(attributes),
      // A dropped file is opened, not inserted.
      Editor.EditorView.domEventHandlers({
        dragover: (event) => {
          if (hasFiles(event)) event.preventDefault();
          return hasFiles(event);
        },
        drop: (event) => {
          if (!hasFiles(event)) return false;
          event.preventDefault();
          onFiles(event.dataTransfer.files);
          return true;
        },
      }),
      Editor.EditorView.updateListener.of((update) => {
        if (update.docChanged) onChange();
      }),
    ];
    this.view = new Editor.EditorView({ parent, state: this.freshState('') });
    Object.defineProperty(this.view.contentDOM, 'value', {
      get: () => this.doc.toString(),
      // As in a text area, setting the value forgets the undo steps.
      set: (text) => this.view.setState(this.freshState(String(text))),
    });
  }

  freshState(text) {
    return Editor.EditorState.create({ doc: text, extensions: this.extensions });
  }

  get doc() {
    return this.view.state.doc;
  }

  // Replaces the whole text as one undo step and shows its start; false when
  // the text was the same. bytes: the text's Windows-1252 bytes with "\n"
  // breaks, as the worker sent them, kept while the text stays unchanged.
  replace(doc, bytes = null) {
    if (doc.eq(this.doc)) return false;
    this.view.dispatch({
      changes: { from: 0, to: this.doc.length, insert: doc },
      selection: Editor.EditorSelection.cursor(0),
      effects: Editor.EditorView.scrollIntoView(0, { y: 'start', x: 'start' }),
      annotations: Editor.isolateHistory.of('full'),
    });
    this.known = bytes && { doc: this.doc, bytes };
    return true;
  }

  // The text for the worker: its Windows-1252 bytes when they are known,
  // otherwise its pieces of whole lines. For a run, which replaces the text,
  // the bytes move to the worker (transfer: the buffers to move) and are
  // forgotten here; otherwise the worker gets a copy.
  async forWorker(isCancelled, transfer = null) {
    const known = this.known && this.known.doc === this.doc ? this.known.bytes : null;
    if (!known || transfer) this.known = null;
    if (!known) return { pieces: await piecesOf(this.doc, isCancelled) };
    if (transfer) transfer.push(known.buffer);
    return { bytes: known };
  }

  undo() {
    Editor.undo(this.view);
  }
}

// ---------------------------------------------------------------------------
// The main window
// ---------------------------------------------------------------------------

const Form1 = {
  engine: null,
  running: false,
  selfTestFailure: '',
  cancelled: false,
  fileName: '',
  textBox: null,
  // The last change of the text was a decode the detector flagged: Ctrl+Z
  // undoes it from the passphrase field too.
  flaggedRun: false,
  edtpw: $('edtpw'),
  btnpw: $('btnpw'),

  async FormCreate() {
    this.engine = new Engine();
    this.rgmethode = new RadioGroup($('rgmethode'), () => this.rgmethodeClick());
    this.rgalgo = new RadioGroup($('rgalgo'), () => this.rgalgoClick());
    this.rgcolor = new RadioGroup($('rgcolor'), () => this.rgcolorClick());
    const clicks = {
      btnpw: () => this.btnpwClick(),
      sbcheck: () => this.sbcheckClick(),
      sbclear: () => this.sbclearClick(),
      sbopen: () => this.sbopenClick(),
      sbclose: () => this.sbcloseClick(),
      sbinfo: () => this.sbinfoClick(),
    };
    for (const [id, handler] of Object.entries(clicks)) {
      const button = $(id);
      button.tabIndex = -1;  // speed buttons take no keyboard focus
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => this.guarded(handler));
    }
    $('OpenDialog1').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file) this.guarded(() => this.openFile(file));
    });
    const memo = $('Memo1');
    const attributes = Object.fromEntries([...memo.attributes].map((a) => [a.name, a.value]));
    this.textBox = new TextBox(memo.parentNode, attributes, (files) => {
      if (files.length === 1 && !this.running) this.guarded(() => this.openFile(files[0]));
    }, () => { this.flaggedRun = false; });
    memo.parentNode.replaceChild(this.textBox.view.dom, memo);
    this.edtpw.addEventListener('keydown', (event) => this.passphraseKeyDown(event));
    // The passphrase cannot be copied, cut or dragged out of its field.
    for (const type of ['copy', 'cut', 'dragstart']) this.edtpw.addEventListener(type, (e) => e.preventDefault());
    document.addEventListener('keydown', (event) => this.shortcut(event));
    Form2.create();
    $('ProgressCancel').addEventListener('click', () => this.cancelRun());
    $('ProgressDialog').addEventListener('cancel', (event) => {
      event.preventDefault();  // Escape cancels the run; the dialog closes when it has stopped
      this.cancelRun();
    });
    drawSharp($('Image1'), drawLogo);
    drawSharp($('Image2'), drawBanner);

    const hello = await this.engine.request('hello');
    this.selfTestFailure = hello.selfTestFailure;
    $('lblversion').textContent = hello.version;
    Form2.setVersion(hello.version);
    document.body.dataset.ready = 'true';
  },

  // Runs a handler; an error that leaves it is shown in the message box.
  // The window is busy (aria-busy) until the handler has ended.
  async guarded(body) {
    if (this.running) return;
    const form = $('Form1');
    form.setAttribute('aria-busy', 'true');
    try {
      await body();
    } catch (error) {
      if (!(error instanceof Cancelled)) await showMessage(error.message);
    } finally {
      form.removeAttribute('aria-busy');
    }
  },

  // Ctrl+O open, Ctrl+S save, Ctrl+Return the action button, Ctrl+I
  // identify, Alt+L clear (the window's Ctrl+N opens a browser window), F1
  // info, and Return in the passphrase field the action button. They press
  // their button, so they do nothing while it is disabled. Alt+L is matched
  // by the letter typed: where Alt (Option) makes a character, as on macOS,
  // the key types it; AltGr (Ctrl+Alt on Windows) is left alone too.
  shortcut(event) {
    if (document.querySelector('dialog[open]') || event.metaKey || event.isComposing) return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const ctrl = event.ctrlKey && !event.altKey;
    const alt = event.altKey && !event.ctrlKey;
    const plain = !event.ctrlKey && !event.altKey && !event.shiftKey;
    let button = null;
    if (ctrl && key === 'o') button = $('sbopen');
    else if (ctrl && key === 's') button = $('sbclose');
    else if (ctrl && key === 'i') button = $('sbcheck');
    else if (event.ctrlKey && key === 'Enter') button = this.btnpw;
    else if (alt && key === 'l') button = $('sbclear');
    else if (plain && key === 'Enter' && event.target === this.edtpw) button = this.btnpw;
    else if (key === 'F1') button = $('sbinfo');
    if (!button) return;
    event.preventDefault();
    if (!button.disabled) button.click();
  },

  // Ctrl+Z in the passphrase field right after a flagged decode brings the
  // text back, as the warning says; otherwise it is the field's own undo.
  passphraseKeyDown(event) {
    if (!this.flaggedRun || !event.ctrlKey || event.altKey || event.shiftKey || event.key.toLowerCase() !== 'z') return;
    event.preventDefault();
    this.textBox.undo();
  },

  rgmethodeClick() {
    const encode = this.rgmethode.itemIndex === kMethodEncode;
    this.btnpw.textContent = encode ? kEncodeCaption : kDecodeCaption;
    this.btnpw.setAttribute('aria-label', encode ? 'Verschlüsseln' : 'Entschlüsseln');
    this.btnpw.setAttribute('aria-description', encode
      ? 'Verschlüsselt jede Zeile des Textes mit Algorithmus und Passwort (Strg+Eingabe)'
      : 'Entschlüsselt den Text mit Algorithmus und Passwort (Strg+Eingabe)');
    this.rgalgo.enabled = true;
  },

  rgalgoClick() {
    this.btnpw.disabled = false;
  },

  async btnpwClick() {
    const passphrase = this.edtpw.value;
    const method = this.rgmethode.itemIndex;
    const algorithm = this.rgalgo.itemIndex;
    const caption = `Der Text wird ${method === kMethodEncode ? 'verschlüsselt' : 'entschlüsselt'} …`;
    // Every character is checked, and the engine's messages are shown, before
    // the work starts; the worker keeps the checked text for the run.
    const moved = [];
    const check = await this.busy(caption, async (isCancelled) => this.engine.request('check', {
      ...(await this.textBox.forWorker(isCancelled, moved)), passphrase, method, algorithm,
      caption: this.btnpw.textContent,
    }, null, moved));
    if (check.refusal) {
      await showMessage(refusalMessage(check.refusal, kUnchanged));
      return;
    }
    for (const message of check.messages) await showMessage(message);
    if (!check.runs || (check.question && !(await askQuestion(check.question)))) {
      await this.engine.request('forget');  // the checked text leaves the worker
      return;
    }
    // The text changes in one step when the run is complete, and not at all
    // when it fails or is cancelled.
    const result = await this.busy(caption, async (isCancelled, progress) => {
      const answer = await this.engine.request('run', { passphrase, method, algorithm }, progress);
      return { doc: await documentOf(answer, isCancelled), bytes: answer.bytes, misdecoded: answer.misdecoded };
    });
    const changed = this.textBox.replace(result.doc, result.bytes);
    if (!result.misdecoded) return;
    this.flaggedRun = changed;
    await showMessage(kMsgImplausibleText);
  },

  // Runs work(isCancelled, progress) while the window takes no input; after
  // the delay the progress dialog shows the share done (or that work goes on)
  // and offers to cancel, which ends the worker and throws Cancelled at the
  // work's next step.
  async busy(caption, work) {
    const dialog = $('ProgressDialog');
    const bar = $('ProgressBar');
    $('ProgressText').textContent = caption;
    bar.removeAttribute('value');
    this.running = true;
    this.cancelled = false;
    const focus = document.activeElement;
    $('Form1').inert = true;
    const timer = setTimeout(() => {
      if (this.running) dialog.showModal();
    }, kProgressDelayMs);
    try {
      const result = await work(() => this.cancelled, (done, total) => {
        if (total > 0) bar.value = Math.floor((done / total) * kProgressSteps);
      });
      if (this.cancelled) throw new Cancelled('Abgebrochen');
      return result;
    } finally {
      clearTimeout(timer);
      if (dialog.open) dialog.close();
      this.running = false;
      $('Form1').inert = false;
      // The window takes the focus back where it was, as after a dialog.
      if (focus && document.activeElement === document.body) focus.focus({ preventScroll: true });
    }
  },

  cancelRun() {
    if (!this.running) return;
    this.cancelled = true;
    this.engine.cancel();
  },

  // The algorithm the text's tag line names, or -1; only line 0 is read (the
  // engine module maps U+2028 and U+2029 to line breaks, as in any text).
  async identify() {
    const firstLine = this.textBox.doc.line(1).text;
    const { algorithm } = await this.engine.request('identify', { firstLine });
    return algorithm;
  },

  async sbcheckClick() {
    const algorithm = await this.identify();
    if (algorithm < 0) {
      await showMessage(kMsgUnknownAlgorithm);
      return;
    }
    this.rgalgo.itemIndex = algorithm;
    this.rgmethode.itemIndex = this.rgmethode.items.length - 1;
  },

  // Empties the text box and forgets the opened file's name.
  sbclearClick() {
    this.textBox.replace(Editor.Text.empty);
    this.fileName = '';
  },

  sbopenClick() {
    $('OpenDialog1').click();
  },

  // The file's text (UTF-8 when it is valid UTF-8 with a character beyond
  // ASCII, otherwise Windows-1252) replaces the text box's.
  async openFile(file) {
    const opened = await this.busy('Die Datei wird geöffnet …', async (isCancelled) => {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const answer = await this.engine.request('open', { bytes }, null, [bytes.buffer]);
      return { doc: await documentOf(answer, isCancelled), bytes: answer.bytes };
    });
    this.fileName = file.name;
    this.textBox.replace(opened.doc, opened.bytes);
  },

  // Saves as a download named for what it holds: an encrypted text (a tag
  // line first) as NAME.vsn, any other as NAME.txt; NAME is the opened
  // file's name without its extension, "vestrane" when none is open.
  async sbcloseClick() {
    const saved = await this.busy('Der Text wird gespeichert …', async (isCancelled) =>
      this.engine.request('save', await this.textBox.forWorker(isCancelled)));
    if (saved.refusal) {
      await showMessage(refusalMessage(saved.refusal, kNotSaved));
      return;
    }
    const extension = (await this.identify()) >= 0 ? 'vsn' : 'txt';
    const base = this.fileName.replace(/(.)\.[^.]*$/, '$1') || 'vestrane';
    const url = URL.createObjectURL(new Blob([saved.bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = `${base}.${extension}`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  },

  rgcolorClick() {
    document.body.classList.toggle('scheme-white', this.rgcolor.itemIndex === 0);
    document.body.classList.toggle('scheme-green', this.rgcolor.itemIndex === 1);
  },

  sbinfoClick() {
    Form2.show();
  },
};

// ---------------------------------------------------------------------------
// The info window: it keeps its page and scroll positions between openings.
// ---------------------------------------------------------------------------

const kChangeLog = [
  'Versions History',
  '',
  'v.1.5',
  '- Optimierung des Quellcodes',
  '- Einfügen eines Entwickler Reiters zu der Info',
  '- Behebung eines Darstellungsfehlers',
  '',
  'v.1.4b',
  '- Fesko Bug behoben',
  '- Lizenz-Button entfernt und Lizenz ins Info integriert',
  '',
  'v.1.4',
  '- MARS Algorithmus hinzugefügt',
  '- Algorithmen Info zum Info-Fenster hinzugefügt',
  '',
  'Known Bugs:',
  '- Fesko Bug (löschen der VersionsInfo & AlgortihmenInfo möglich)',
  '- Lizenz-Button ohne Funktion (OpenSource-Lizenz)',
  '',
  'v.1.3b',
  '- Designveränderungen von halb-Standard',
  '  zu BBG (Bad Black Green)',
  '',
  'v.1.3:',
  'BUGFIX:',
  '- Kodierungsproblem von v:1.2 behoben, habe',
  '  einfach eine Scrollbar (Horizontal) hinzugefügt',
  '- RC4 wurde durch Twofish, aufgrund von',
  '  Problemen mit RC4, ersetzt',
  '',
  'v:1.2',
  "- Implementierung des 'which-code-is-it'-Buttons",
  '  dieser Button findet heraus mit WELCHEM Algo-',
  '  rithmus der Text verschlüsselt wurde, und setzt',
  '  automatisch die entsprechenden Buttons',
  '- kleine Designfeinheiten angepasst',
  '- Hinweistexte eingefügt',
  '',
  'Known Bugs:',
  '- Bei der Kodierung macht er Zeilenumbrüche, wodurch',
  '  das mehr Memozeilen entstanden, als er gezählt hat.',
  '  Dadurch werden Teile des Textes, der schon kodiert',
  '  wurde und eine Zeile runter rutschte, nochmals',
  '  kodiert, und Reste des Textes bleiben unkodiert...',
  '- RC4 kommt nicht mir Leerzeilen zurecht...',
  '',
  'v:1.1',
  '- neues Design',
  '- Info-Button',
  '- Implementierung von Rijndael (AES)',
  '- Implementierung von Serpent',
  '',
  'v:1.0',
  '- Implementierung von RC4',
  '- Implementierung einer Auswahlbox für RC4/Blowfish',
  '- Abfrage der Methode (Ver- Entschlüsselung) BUGFIX',
  '- Freischaltung des Ver- Entschlüsselbuttons erst nach',
  '  auswahl des gewünschten Ciphers (RC4/Blowfish)',
  '',
  'v:0.6',
  '- entfernen vor XOR',
  '- Implementierung von Blowfish',
  '- Option zum öffnen und speichern',
  '',
  'v:0.5',
  '- Phase 1: Konzeptionierung',
  '- Phase 2: Verschlüsselung-Alghoritmen-Suche',
  '- Phase 3: Einbindung einer einfachen Verschlüsselung',
];

const kAlgorithmNotes = [
  '_-=Blowfish=-_              - Veröffentlichung:      1993',
  '                                     - Verschlüsselung       16 Runden',
  '                                     - Sicherheit:                mittel',
  '                                                                        Nachfolger ist Twofish',
  '',
  '_-=Twofish=-_               - Veröffentlichung:      1998',
  '                                      - Verschlüsselung:      16 Runden',
  '                                      - Sicherheit:                gut',
  '',
  '_-=Serpent=-_                - Veröffentlichung:      21. August 1998',
  '                                      - Verschlüsselung:      32 Runden',
  '                                      - Sicherheit:                hoch-sicher',
  '',
  '_-=AES=-_                     - Veröffentlichung:      1998',
  '                                      - Verschlüsselung:      14 Runden',
  '                                      - Sicherheit:                hinreichend-sicher',
  '',
  '_-=MARS=-_                  - Veröffentlichung:      1998',
  '                                      - Verschlüsselung:      32 Runden',
  '                                      - Sicherheit:                hoch-sicher',
  '',
  'Quelle: Vestrane-Projektnotizen zu den Algorithmen',
];

// The page's shortcuts (the window's, but for clear: a browser keeps Ctrl+N).
const kShortcuts = [
  'Tastenkürzel der Seite',
  '',
  'Strg+O: -o-p-e-n-',
  'Strg+S: -s-a-v-e-',
  'Strg+Eingabe, im Passwortfeld auch Eingabe: der Knopf unter den Algorithmen',
  'Strg+I: -which-code-is-it-',
  'Alt+L: -c-l-e-a-r-',
  'F1: -i-n-f-o-',
  'Strg+Z, Strg+Y (oder Strg+Umschalt+Z) im Eingabefenster: Änderungen zurück und wieder;',
  '  nach der Warnung zum Passwort holt Strg+Z den Text auch im Passwortfeld zurück',
  'Tab im Eingabefenster: ein Tabulator; Escape und dann Tab verlassen es',
  'Escape: bricht einen langen Lauf ab',
];

const kLicence = ['', '', '', '', '', '', '', '', '', 'Das Vestrane-Projekt'];

const Form2 = {
  create() {
    $('Form2-Memo2').value = kChangeLog.join('\n');
    $('Form2-Memo1').value = kAlgorithmNotes.join('\n');
    $('Form2-Memo3').value = kLicence.join('\n');
    $('Form2-Memo4').value = kShortcuts.join('\n');
    const tabs = [...$('PageControl1').querySelectorAll('[role=tab]')];
    for (const tab of tabs) {
      tab.addEventListener('click', () => {
        for (const other of tabs) {
          const selected = other === tab;
          other.setAttribute('aria-selected', String(selected));
          $(other.getAttribute('aria-controls')).hidden = !selected;
        }
      });
    }
    $('SpeedButton1').addEventListener('click', () => $('Form2').close());
    drawSharp($('Form2-Image1'), drawDeveloper);
  },
  setVersion(version) {
    $('Form2-lblversion').textContent = version;
  },
  show() {
    const memos = [...$('Form2').querySelectorAll('textarea')];
    const positions = memos.map((memo) => memo.scrollTop);
    $('Form2').showModal();
    memos.forEach((memo, i) => { memo.scrollTop = positions[i]; });
  },
};

// ---------------------------------------------------------------------------
// Pictures: the logo, the banner and the developer, drawn at start.
// ---------------------------------------------------------------------------

// Draws a picture at the device's pixel ratio, so that it stays sharp on a
// high-resolution screen, and again whenever the ratio changes (zoom, another
// screen). The canvas's width and height attributes give its size in CSS
// pixels (style.css keeps it at that size), in which draw(p, width, height)
// paints.
const sharpPictures = [];
let ratioQuery = null;  // held here: a query nothing holds may be collected with its listener

function drawSharp(canvas, draw) {
  const width = canvas.width;
  const height = canvas.height;
  const paint = () => {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const p = canvas.getContext('2d');
    p.setTransform(canvas.width / width, 0, 0, canvas.height / height, 0, 0);
    draw(p, width, height);
  };
  paint();
  sharpPictures.push(paint);
  if (!ratioQuery) watchPixelRatio();
}

// Repaints the pictures when the ratio leaves its present value.
function watchPixelRatio() {
  ratioQuery = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  ratioQuery.addEventListener('change', () => {
    for (const paint of sharpPictures) paint();
    watchPixelRatio();
  }, { once: true });
}

const kBlack = '#000000';
const kLime = '#00ff00';
const kGreen = '#00a000';
const kDarkGreen = '#004600';

// Faint columns of Base64 characters, the look of an encrypted text.
function drawCipherRain(p, width, height, seed) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=';
  let state = (Math.imul(seed, 2654435761) + 1) >>> 0;
  const next = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 16) & 0x7fff;
  };
  p.font = '9px monospace';
  for (let x = 2; x < width - 1; x += 9) {
    const length = 3 + (next() % 7);
    let y = next() % height;
    for (let i = 0; i < length && y < height + 8; ++i, y += 10) {
      p.fillStyle = `rgb(0, ${30 + Math.floor((60 * i) / length)}, 0)`;
      p.fillText(alphabet[next() % 65], x, y);
    }
  }
}

function drawPadlock(p, left, top, s) {
  const body = { x: left + 0.12 * s, y: top + 0.44 * s, w: 0.76 * s, h: 0.52 * s };
  p.strokeStyle = kGreen;
  p.lineWidth = 0.11 * s;
  p.lineCap = 'butt';
  const r = 0.24 * s;
  const cx = left + 0.5 * s;
  const cy = top + 0.08 * s + r;
  p.beginPath();
  p.moveTo(cx - r, body.y);
  p.lineTo(cx - r, cy);
  p.arc(cx, cy, r, Math.PI, 0);
  p.lineTo(cx + r, body.y);
  p.stroke();
  const fill = p.createLinearGradient(0, body.y, 0, body.y + body.h);
  fill.addColorStop(0, kLime);
  fill.addColorStop(1, kGreen);
  p.fillStyle = fill;
  p.beginPath();
  p.roundRect(body.x, body.y, body.w, body.h, 0.08 * s);
  p.fill();
  p.fillStyle = kBlack;
  const hole = 0.13 * s;
  const hx = body.x + body.w / 2;
  const hy = body.y + 0.38 * body.h;
  p.beginPath();
  p.arc(hx, hy, hole / 2, 0, 2 * Math.PI);
  p.fill();
  p.fillRect(hx - hole / 4, hy, hole / 2, 0.3 * body.h);
}

function blank(p, width, height) {
  p.fillStyle = kBlack;
  p.fillRect(0, 0, width, height);
}

function drawLogo(p, width, height) {
  blank(p, width, height);
  drawCipherRain(p, width, height, 7);
  const glow = p.createRadialGradient(60.5, 50, 0, 60.5, 50, 48);
  glow.addColorStop(0, 'rgba(0, 90, 0, 0.78)');
  glow.addColorStop(1, 'rgba(0, 0, 0, 0)');
  p.fillStyle = glow;
  p.fillRect(0, 0, width, height);
  drawPadlock(p, 60.5 - 38, 10, 76);
}

function drawBanner(p, width, height) {
  blank(p, width, height);
  drawCipherRain(p, width, height, 3);
  p.font = 'bold 72px "Liberation Sans", Arial, sans-serif';
  p.letterSpacing = '4px';
  p.textAlign = 'center';
  p.textBaseline = 'middle';
  const x = width / 2;
  const y = height / 2 + 3;
  p.lineJoin = 'round';
  p.strokeStyle = kBlack;
  p.lineWidth = 8;
  p.strokeText('Vestrane', x, y);
  p.strokeStyle = kDarkGreen;
  p.lineWidth = 3;
  p.strokeText('Vestrane', x, y);
  const fill = p.createLinearGradient(0, y - 30, 0, y + 30);
  fill.addColorStop(0, kLime);
  fill.addColorStop(1, kGreen);
  p.fillStyle = fill;
  p.fillText('Vestrane', x, y);
}

function drawDeveloper(p, w, h) {
  blank(p, w, h);
  drawCipherRain(p, w, h, 11);
  const glow = p.createRadialGradient(w / 2, h * 0.72, 0, w / 2, h * 0.72, w * 0.6);
  glow.addColorStop(0, 'rgba(0, 120, 0, 0.67)');
  glow.addColorStop(1, 'rgba(0, 0, 0, 0)');
  p.fillStyle = glow;
  p.fillRect(0, 0, w, h);
  p.strokeStyle = kLime;
  p.lineWidth = 1.5;
  const shade = p.createLinearGradient(0, h * 0.25, 0, h);
  shade.addColorStop(0, '#002d00');
  shade.addColorStop(1, '#009600');
  p.fillStyle = shade;
  p.beginPath();  // shoulders
  p.moveTo(w * 0.08, h);
  p.bezierCurveTo(w * 0.1, h * 0.7, w * 0.24, h * 0.62, w * 0.4, h * 0.6);
  p.lineTo(w * 0.6, h * 0.6);
  p.bezierCurveTo(w * 0.76, h * 0.62, w * 0.9, h * 0.7, w * 0.92, h);
  p.closePath();
  p.fill();
  p.stroke();
  p.fillRect(w * 0.44, h * 0.5, w * 0.12, h * 0.11);  // neck
  p.strokeRect(w * 0.44, h * 0.5, w * 0.12, h * 0.11);
  const head = { x: w * 0.5, y: h * 0.35, rx: w * 0.19, ry: h * 0.19 };
  p.beginPath();
  p.ellipse(head.x, head.y, head.rx, head.ry, 0, 0, 2 * Math.PI);
  p.fill();
  p.stroke();
  p.fillStyle = '#001900';  // hair
  p.beginPath();
  p.ellipse(head.x, head.y - 2, head.rx, head.ry + 2, 0, Math.PI, 2 * Math.PI);
  p.closePath();
  p.fill();
  p.stroke();
  p.fillStyle = 'rgba(0, 200, 0, 0.6)';  // glasses
  const lensW = head.rx * 0.68;
  const lensH = head.ry * 0.36;
  for (const lx of [head.x - 2 - lensW, head.x + 2]) {
    p.beginPath();
    p.roundRect(lx, head.y + 1, lensW, lensH, 3);
    p.fill();
    p.stroke();
  }
  const metal = p.createLinearGradient(0, h * 0.78, 0, h);  // laptop lid
  metal.addColorStop(0, '#142814');
  metal.addColorStop(1, '#050f05');
  p.fillStyle = metal;
  p.beginPath();
  p.moveTo(w * 0.18, h * 0.78);
  p.lineTo(w * 0.82, h * 0.78);
  p.lineTo(w * 0.88, h);
  p.lineTo(w * 0.12, h);
  p.closePath();
  p.fill();
  p.stroke();
  drawPadlock(p, w / 2 - 9, h * 0.83, 18);
}

Form1.FormCreate().catch((error) => showMessage(error.message));
