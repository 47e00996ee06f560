// Nested lists and quotes in live mode indent by their depth: the shallow
// levels carry it as a class, the deeper ones in the line's style, and both
// give the same step per level.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, makeNoteVault, openNote, type NoteVault } from "./support/noteVault";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const LIST_DEPTHS = 8;
const QUOTE_DEPTHS = 5;

describe("live list and quote depths", () => {
  it("indents each level of a list by 1.6em and each level of a quote by 0.9em, however deep", async () => {
    const list = Array.from({ length: LIST_DEPTHS }, (_, depth) => `${"  ".repeat(depth)}- level ${depth}`);
    const quotes = Array.from({ length: QUOTE_DEPTHS }, (_, index) => `${"> ".repeat(index + 1)}quote ${index + 1}`);
    vault = makeNoteVault({ "Depths.md": ["# Depths", "", ...list, "", ...quotes.flatMap((line) => [line, ""]), "end"].join("\n") });
    const opened = await openNote(vault, "Depths.md");
    app = opened.app;
    await opened.ui.waitUntil(`return document.querySelectorAll(".cr-md-cm .cm-cr-quote").length === ${QUOTE_DEPTHS};`, { timeoutMs: 15_000 });
    const measured = (await app.execute(
      `const lines = (selector) => [...document.querySelectorAll(".cr-md-cm " + selector)].map((line) => {
        const style = getComputedStyle(line);
        return parseFloat(style.paddingLeft) / parseFloat(style.fontSize);
      });
      return { list: lines(".cm-cr-li"), quote: lines(".cm-cr-quote") };`,
    )) as { list: number[]; quote: number[] };
    expect(measured.list.map((em) => Math.round(em * 100) / 100)).toEqual(Array.from({ length: LIST_DEPTHS }, (_, depth) => Math.round((depth + 1) * 160) / 100));
    expect(measured.quote.map((em) => Math.round(em * 100) / 100)).toEqual(Array.from({ length: QUOTE_DEPTHS }, (_, depth) => Math.round((depth + 1) * 90) / 100));
  });
});
