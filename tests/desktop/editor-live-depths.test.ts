// Nested lists and quotes in live mode indent by their depth: the shallow
// levels carry it as a class, the deeper ones in the line's style, and both
// give the same step per level. Callout lines take their type's colour.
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
  it("indents each level of a list by 1.6em and each level of a quote by 0.9em, however deep, and colours a callout by its type", async () => {
    const list = Array.from({ length: LIST_DEPTHS }, (_, depth) => `${"  ".repeat(depth)}- level ${depth}`);
    const quotes = Array.from({ length: QUOTE_DEPTHS }, (_, index) => `${"> ".repeat(index + 1)}quote ${index + 1}`);
    vault = makeNoteVault({ "Depths.md": ["# Depths", "", ...list, "", ...quotes.flatMap((line) => [line, ""]), "> [!warning] W", "> body", "", "end"].join("\n") });
    const opened = await openNote(vault, "Depths.md");
    app = opened.app;
    await opened.ui.waitUntil(`return document.querySelectorAll(".cr-md-cm .cm-cr-quote").length === ${QUOTE_DEPTHS + 2};`, { timeoutMs: 15_000 });
    const measured = (await app.execute(
      `const lines = (selector) => [...document.querySelectorAll(".cr-md-cm " + selector)].map((line) => {
        const style = getComputedStyle(line);
        return parseFloat(style.paddingLeft) / parseFloat(style.fontSize);
      });
      const callout = [...document.querySelectorAll(".cr-md-cm .cm-cr-callout")].map((line) => {
        const style = getComputedStyle(line);
        return style.getPropertyValue("--cr-callout-color").trim() === style.getPropertyValue("--cr-callout-orange").trim() && style.borderLeftColor;
      });
      return { list: lines(".cm-cr-li"), quote: lines(".cm-cr-quote:not(.cm-cr-callout)"), callout };`,
    )) as { list: number[]; quote: number[]; callout: (string | false)[] };
    expect(measured.list.map((em) => Math.round(em * 100) / 100)).toEqual(Array.from({ length: LIST_DEPTHS }, (_, depth) => Math.round((depth + 1) * 160) / 100));
    expect(measured.quote.map((em) => Math.round(em * 100) / 100)).toEqual(Array.from({ length: QUOTE_DEPTHS }, (_, depth) => Math.round((depth + 1) * 90) / 100));
    expect(measured.callout).toHaveLength(2);
    expect(measured.callout[0]).toBeTruthy();
    expect(measured.callout[1]).toBe(measured.callout[0]);
  });
});
