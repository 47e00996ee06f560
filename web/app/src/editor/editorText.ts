// Text entering the editor. An editor over a CRLF note splits inserted strings
// only at "\r\n" and counts each line break as one position, so a string built
// with "\n", or a position found by adding a string's length, goes wrong there.
// Every insertion goes through here instead: split at any line break, measured
// in the editor's own positions.
import { Text } from "@codemirror/state";

const LINE_BREAK = /\r\n?|\n/;

/** `text` as editor lines, whatever its line breaks; its `length` is in editor positions. */
export function editorText(text: string): Text {
  return Text.of(text.split(LINE_BREAK));
}

/** How many editor positions `text` takes: a line break of any kind counts one. */
export function editorLength(text: string): number {
  return editorText(text).length;
}
