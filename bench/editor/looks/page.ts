// The live editor with the app's stylesheets over a note of lists, tasks,
// quotes, callouts, formulas, links and code, for `looks.mjs` to read the
// colours and boxes of what it draws.
import "../../../web/ui/src/styles/tokens.css";
import "../../../web/app/src/markdownView/noteContent.css";
import { MemoryVaultFs } from "../../../web/shared-types/src/index";
import { createVaultEngine } from "../../../web/vault-engine/src/index";
import { createEditorEnvironment, createNoteEditor, DEFAULT_EDITOR_OPTIONS, loadMathStyles } from "../../../web/app/src/editor/index";

const NOTE = [
  "intro $y$ and [[Other]] text",
  "",
  "- plain item with [[Other]] and [[Missing]] #tag and **bold** *soft* ==mark== `code` $x^2$ end",
  "  carried on with [a link](https://example.com) and ~~gone~~",
  "- [ ] open task $x^2$ [[Other]] tail",
  "- [x] done task $x^2$ [[Other]] **bold** tail",
  "  - nested *item* $z$",
  "    1. ordered $w$ item",
  "1. first ordered [[Other]]",
  "2. second $x$",
  "- ```js",
  "  const value = 1;",
  "  ```",
  "- ## heading in a list $x$",
  "- <div>an HTML block</div>",
  "- text with <b>inline html</b> $x$",
  "",
  "> quoted [[Other]] $x$ text",
  "> - list in a quote $x$ [[Other]]",
  "> - [x] done in a quote $x$",
  "> ~~gone~~ %%a comment%% [^1] `code` #tag [a link](https://example.com) ==mark== <b>html</b>",
  "> ```js",
  "> const quoted = 2;",
  "> ```",
  "> <div>an HTML block in a quote</div>",
  "",
  "> [!note] Title $x$",
  "> body $x$ [[Other]]",
  "> - list in a callout $x$",
  "",
  "---",
  "",
  "plain paragraph $x^2$ **bold** [[Other]]",
  "",
  "more *soft* #tag ***both*** **bold *inner* text** ~~**struck bold**~~ ==**marked bold**== [**linked bold**](https://example.com) #tag/child",
  "## heading **bold** *soft* #tag",
  "",
  "> [!tip] Tip *soft* **bold** #tag [[Other]] [[Missing]]",
  "> body *soft* **bold** #tag",
  "",
  "[^1]: a footnote",
].join("\n");

declare global {
  interface Window {
    benchReady: boolean;
    looksReady: Promise<void>;
    /** Each drawn piece of text (by line and order) with its colour and box, and each widget with its colour. */
    readLooks(cursorAt: number): Promise<string[]>;
  }
}

const fs = new MemoryVaultFs({ "note.md": NOTE, "Other.md": "# Other\n" });
const engine = createVaultEngine({ fs, name: "Looks" });
const environment = createEditorEnvironment({ vault: engine, getPath: () => "note.md", openLink: () => undefined, openExternal: () => undefined });
const handle = createNoteEditor({ parent: document.getElementById("host")!, text: NOTE, lineEnding: "\n", environment, mode: "live", options: DEFAULT_EDITOR_OPTIONS });

window.looksReady = (async () => {
  await loadMathStyles();
  await new Promise((resolve) => setTimeout(resolve, 300));
})();
window.benchReady = true;

window.readLooks = async (cursorAt) => {
  await window.looksReady;
  handle.view.dispatch({ selection: { anchor: cursorAt } });
  // Until the whole note is drawn: the host is taller than it.
  for (let frame = 0; frame < 40 && (frame < 2 || handle.view.viewport.to < handle.view.state.doc.length); frame++) {
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));
  }
  const out: string[] = [];
  handle.view.contentDOM.querySelectorAll(".cm-line").forEach((line, index) => {
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent) continue;
      const parent = node.parentElement!;
      if (parent.closest(".cm-cr-hidden-text") || parent.getClientRects().length === 0) {
        out.push(`${index} ${JSON.stringify(node.textContent)} not drawn`);
        continue;
      }
      const style = getComputedStyle(parent);
      const range = document.createRange();
      range.selectNodeContents(node);
      const box = range.getBoundingClientRect();
      const selection = getComputedStyle(parent, "::selection").backgroundColor;
      out.push(`${index} ${JSON.stringify(node.textContent)} ${style.color} ${style.fontWeight} ${style.fontStyle} ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}x${Math.round(box.height)} selection ${selection} caret ${style.caretColor}`);
    }
    line.querySelectorAll("[contenteditable=false]").forEach((widget) => {
      const box = widget.getBoundingClientRect();
      out.push(`${index} <${widget.className}> ${getComputedStyle(widget).color} ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}x${Math.round(box.height)}`);
    });
  });
  return out;
};
