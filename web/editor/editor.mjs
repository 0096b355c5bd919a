// editor.mjs - the parts of CodeMirror the page's text box uses, bundled by
// editor/bundle.sh into editor.js, which sets self.VestraneEditor. CodeMirror
// draws only the lines in view, so a text of millions of lines opens,
// scrolls and edits without the page laying all of it out.
export { EditorSelection, EditorState, Text } from '@codemirror/state';
export { EditorView, keymap } from '@codemirror/view';
export { history, historyKeymap, insertNewline, isolateHistory, redo, standardKeymap, undo } from '@codemirror/commands';
