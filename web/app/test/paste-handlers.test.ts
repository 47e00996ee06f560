// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { EditorSelection } from "@codemirror/state";
import { type EditorView } from "@codemirror/view";
import { createNoteEditor, createEditorEnvironment, DEFAULT_EDITOR_OPTIONS, EMPTY_ENVIRONMENT, type EditorEnvironment } from "../src/editor";
import { handleDrop, handlePaste } from "../src/paste";
import { openDocumentVault, useDocumentTimers } from "./document-fixtures";
import { MARK, marked, stubTextRects } from "./editor-fixtures";

interface Clipboard {
  text?: string;
  html?: string;
  files?: File[];
}

function clipboardEvent(type: string, content: Clipboard): ClipboardEvent {
  const event = new Event(type, { cancelable: true, bubbles: true }) as ClipboardEvent;
  const data = {
    getData: (kind: string) => (kind === "text/plain" ? (content.text ?? "") : kind === "text/html" ? (content.html ?? "") : ""),
    files: content.files ?? [],
    types: [...(content.text !== undefined ? ["text/plain"] : []), ...(content.html !== undefined ? ["text/html"] : []), ...(content.files?.length ? ["Files"] : [])],
  };
  Object.defineProperty(event, "clipboardData", { value: data });
  Object.defineProperty(event, "dataTransfer", { value: data });
  return event;
}

const editors: { destroy(): void }[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
  vi.useRealTimers();
});

function editor(text: string, environment: EditorEnvironment = EMPTY_ENVIRONMENT): EditorView {
  const first = text.indexOf(MARK);
  const second = first < 0 ? -1 : text.indexOf(MARK, first + 1);
  const handle = createNoteEditor({
    parent: document.body,
    text: text.split(MARK).join(""),
    lineEnding: "\n",
    environment,
    mode: "source",
    options: DEFAULT_EDITOR_OPTIONS,
  });
  editors.push(handle);
  if (first >= 0) handle.view.dispatch({ selection: second < 0 ? EditorSelection.single(first) : EditorSelection.single(first, second - 1) });
  return handle.view;
}

/** Pastes through the editor's own paste event, as the web view delivers it (CodeMirror's default paste included). */
function paste(view: EditorView, content: Clipboard): void {
  view.contentDOM.dispatchEvent(clipboardEvent("paste", content));
}

stubTextRects();

describe("pasting text", () => {
  it.each([
    // The Markdown language's own rule: the word stays selected.
    ["a URL over a selected word links the word", "see " + MARK + "word" + MARK + " here", { text: "https://a.example/x" }, "see [" + MARK + "word" + MARK + "](https://a.example/x) here"],
    ["an ftp URL with spaces around it over a selected word links the word", "see " + MARK + "word" + MARK + " here", { text: " ftp://a.example/x\n" }, "see [word](ftp://a.example/x)" + MARK + " here"],
    ["a URL over a two-line selection is pasted as text", MARK + "one\ntwo" + MARK, { text: "ftp://a.example" }, "ftp://a.example" + MARK],
    ["a URL over a selected URL is pasted as text", MARK + "ftp://b.example" + MARK, { text: "ftp://a.example" }, "ftp://a.example" + MARK],
    [
      "a list of two links becomes two bullet lines",
      MARK,
      { text: "A\nB", html: '<ul><li><a href="https://a.example">A</a></li><li><a href="https://b.example">B</a></li></ul><img src=x onerror="window.__p=1">' },
      "- [A](https://a.example)\n- [B](https://b.example)" + MARK,
    ],
    ["HTML that says no more than its text is pasted as text", MARK, { text: "plain words", html: "<p>plain <b></b>words</p>" }, "plain words" + MARK],
    ["inside inline code the default paste runs", "`a" + MARK + "`", { text: "B", html: "<b>B</b>" }, "`aB" + MARK + "`"],
    ["inside a code block the default paste runs", "```\n" + MARK + "\n```", { text: "B", html: "<b>B</b>" }, "```\nB" + MARK + "\n```"],
  ])("%s", (_name, text, content, expected) => {
    const view = editor(text);
    paste(view, content);
    expect(marked(view.state)).toBe(expected);
    expect((window as { __p?: number }).__p).toBeUndefined();
  });

  it("after Ctrl+Shift+V pastes the plain text once, then converts again", () => {
    const view = editor(MARK);
    const html = { text: "bold", html: "<b>bold</b>" };
    view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "V", ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));
    paste(view, html);
    expect(view.state.doc.toString()).toBe("bold");
    paste(view, html);
    expect(view.state.doc.toString()).toBe("bold**bold**");
  });
});

describe("pasting and dropping files", () => {
  async function vaultEditor(text: string) {
    useDocumentTimers();
    const { engine, fs } = await openDocumentVault({ "Notes/n.md": text.split(MARK).join("") });
    await engine.updateConfig({ attachmentLocation: "subfolder", attachmentFolder: "attachments" });
    const environment = createEditorEnvironment({ vault: engine, getPath: () => "Notes/n.md", openLink: () => undefined, openExternal: () => undefined });
    return { engine, fs, view: editor(text, environment) };
  }

  const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71])], name, { type: "image/png" });

  it("stores a clipboard screenshot under a time-stamped name and embeds it at the cursor", async () => {
    const { engine, view } = await vaultEditor("before " + MARK + "after");
    vi.setSystemTime(new Date(2024, 0, 2, 3, 4, 5));
    paste(view, { files: [png("image.png")] });
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe("before ![[Pasted image 20240102030405.png]]after"));
    expect(engine.getEntry("Notes/attachments/Pasted image 20240102030405.png")?.size).toBe(4);
  });

  it("puts a link pasted inside the frontmatter on a line after it", async () => {
    const { view } = await vaultEditor("---\nk: " + MARK + "v\n---\nbody");
    paste(view, { files: [png("shot.png")] });
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe("---\nk: v\n---\n![[shot.png]]\nbody"));
  });

  it("skips a file that cannot be read, logs it, and stores the others where dropped", async () => {
    const { engine, view } = await vaultEditor("line one\nline two");
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const broken = { name: "broken.pdf", type: "application/pdf", arrayBuffer: () => Promise.reject(new Error("unreadable")) } as unknown as File;
    const text = new File(["t"], "../notes.txt", { type: "text/plain" });
    const event = clipboardEvent("drop", { files: [broken, text] }) as unknown as DragEvent;
    view.posAtCoords = () => 9;
    expect(handleDrop(view, event)).toBe(true);
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe("line one\n[[notes.txt]]line two"));
    expect(errors).toHaveBeenCalledWith("[corvane] could not attach file", expect.any(Error));
    expect(engine.getEntry("Notes/attachments/notes.txt")).toBeDefined();
    errors.mockRestore();
  });

  it("leaves a drop without files to the editor", () => {
    const view = editor("x");
    expect(handleDrop(view, clipboardEvent("drop", { text: "Notes/a.md" }) as unknown as DragEvent)).toBe(false);
    expect(handlePaste(view, clipboardEvent("paste", { text: "y" }))).toBe(false);
  });
});
