// The note editor as a new user meets it in the real window: the formatting
// chords reach their commands from inside a note, note embeds and formulas are
// drawn in live preview, and notes saved with CRLF line endings or a byte-order
// mark keep them through edits, checked on disk.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, EDITOR_VIEW, editorText, makeNoteVault, openNote, SESSION, selectInEditor, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;
let ui: PageUi;

const CRLF_NOTE = "---\r\ntitle: Crlf\r\n---\r\n# Crlf\r\n\r\nfirst\r\nlast";

beforeAll(async () => {
  vault = makeNoteVault({
    "Keys.md": "# One\n\nitalic word here\n- [ ] a\nkeep this line\n\n## Two\n\ntext\n",
    "Embeds.md": "Above\n\n![[Other]]\n\n$$\n\\frac{a}{b} + \\sqrt{x^2}\n$$\n\nInline $e^{i\\pi}$ formula.\n",
    "Other.md": "The embedded note's own text.\n",
    "Crlf.md": CRLF_NOTE,
    "Paste.md": "Paste here\r\nend",
    "Props.md": "---\r\ntitle: Props\r\n---\r\nBody\r\n",
    "Bom.md": "\ufeff---\ntitle: Marked\n---\nBody",
  });
  ({ app, ui } = await openNote(vault, "Keys.md"));
});

afterAll(async () => {
  await closeNoteApp(app);
  vault?.remove();
});

async function show(note: string): Promise<void> {
  await app!.execute(`${SESSION}.workspace.openFile(arguments[0]);`, note);
  const title = note.replace(/\.md$/, "");
  await ui.waitUntil(`return document.querySelector('.cr-md-view[data-active="true"] .cr-md-crumb-title')?.textContent === ${JSON.stringify(title)};`, { timeoutMs: 15_000 });
  await ui.click('.cr-md-view[data-active="true"] .cr-md-cm .cm-content');
}

const cursorLine = () => app!.execute<number>(`const state = ${EDITOR_VIEW}.state; return state.doc.lineAt(state.selection.main.head).number;`);
const onlyCrlf = (text: string | null) => text !== null && text.includes("\r\n") && !/[^\r]\n/.test(text) && !/\r(?!\n)/.test(text);

describe("the editor's chords", () => {
  it("makes a selected word italic with Ctrl+I and ticks a task with Ctrl+Enter", async () => {
    await show("Keys.md");
    const text = await editorText(app!);
    await selectInEditor(app!, text.indexOf("word"), text.indexOf("word") + 4);
    await ui.press("Ctrl+I");
    await waitForValue(() => vault.read("Keys.md")?.includes("italic *word* here"), true);

    await selectInEditor(app!, (await editorText(app!)).indexOf("- [ ] a") + 4);
    await ui.press("Ctrl+Enter");
    await waitForValue(() => vault.read("Keys.md")?.includes("\n- [x] a\n"), true);
  });

  it("inserts an internal link with Ctrl+Shift+K and opens the suggestions, losing no line", async () => {
    const before = (await editorText(app!)).split("\n");
    const at = (await editorText(app!)).indexOf("keep this line");
    await selectInEditor(app!, at);
    await ui.press("Ctrl+Shift+K");
    await ui.find(".cr-complete", { timeoutMs: 5_000 });
    const after = (await editorText(app!)).split("\n");
    expect(after).toHaveLength(before.length);
    expect(after).toContain("[[]]keep this line");
    expect(await app!.execute<number>(`return document.querySelectorAll(".cr-complete .cr-complete-opt").length;`)).toBeGreaterThan(0);
    await ui.press("Escape");
    // The next test's arrow chords must reach the editor, not a list still open.
    await ui.waitUntil(`return document.querySelector(".cr-complete") === null;`, { timeoutMs: 5_000 });
    await app!.execute(`const view = ${EDITOR_VIEW}; const text = view.state.doc.toString(); const at = text.indexOf("[[]]"); view.dispatch({ changes: { from: at, to: at + 4 } });`);
  });

  it("moves to the next heading with Ctrl+Alt+Down and back with Ctrl+Alt+Up", async () => {
    await selectInEditor(app!, 0);
    await ui.press("Ctrl+Alt+ArrowDown");
    await ui.waitUntil(async () => (await cursorLine()) === 7);
    await ui.press("Ctrl+Alt+ArrowUp");
    await ui.waitUntil(async () => (await cursorLine()) === 1);
  });
});

describe("live preview", () => {
  it("shows an embedded note's text and draws formulas in KaTeX's fonts from the app's own assets", async () => {
    await show("Embeds.md");
    await selectInEditor(app!, 0);
    await ui.waitUntil(`return document.querySelector('.cr-md-view[data-active="true"] .cm-cr-embed .cm-cr-embed-body')?.textContent.includes("The embedded note's own text.");`, { timeoutMs: 10_000 });
    await ui.waitUntil(`return document.querySelector('.cr-md-view[data-active="true"] .cm-cr-math-block .katex') !== null;`, { timeoutMs: 10_000 });
    await ui.waitUntil(`return document.fonts.check("16px KaTeX_Main") && document.fonts.check("16px KaTeX_Math");`, { timeoutMs: 10_000 });
    const drawn = await app!.execute<{ family: string; fraction: boolean; loaded: boolean; sheet: string; fonts: string[] }>(`
      const block = document.querySelector('.cr-md-view[data-active="true"] .cm-cr-math-block');
      const letter = block.querySelector(".mord.mathnormal");
      return {
        family: getComputedStyle(letter).fontFamily,
        fraction: block.querySelector(".mfrac .frac-line") !== null && block.querySelector(".mfrac").getBoundingClientRect().height > 20,
        loaded: [...document.fonts].some((face) => face.family.replace(/"/g, "") === "KaTeX_Math" && face.status === "loaded"),
        sheet: [...document.styleSheets].map((sheet) => sheet.href ?? "").find((href) => /katex/i.test(href)) ?? "",
        fonts: [...document.styleSheets]
          .filter((sheet) => /katex/i.test(sheet.href ?? ""))
          .flatMap((sheet) => [...sheet.cssRules])
          .filter((rule) => rule instanceof CSSFontFaceRule)
          .map((rule) => new URL(/url\\(["']?([^"')]+)/.exec(rule.style.getPropertyValue("src"))[1], rule.parentStyleSheet.href).href),
      };
    `);
    expect(drawn.family).toMatch(/KaTeX_Math/);
    expect(drawn.fraction).toBe(true);
    expect(drawn.loaded).toBe(true);
    expect(drawn.sheet).toMatch(/^corvane:\/\/localhost\/assets\//);
    expect(drawn.fonts.length).toBeGreaterThan(10);
    for (const font of drawn.fonts) expect(font).toMatch(/^corvane:\/\/localhost\/assets\/KaTeX_/);
  });
});

describe("a note saved with CRLF line endings", () => {
  it("takes Insert table at its very end with CRLF endings only", async () => {
    await show("Crlf.md");
    await selectInEditor(app!, (await editorText(app!)).length);
    await ui.press("Ctrl+P");
    await ui.find("[data-cr-overlay] input");
    await ui.type("Insert table");
    await ui.waitUntil(`return [...document.querySelectorAll("[data-cr-overlay] .cr-listbox__label")].some((node) => node.textContent === "Insert table");`);
    await ui.press("Enter");
    await waitForValue(() => vault.read("Crlf.md")?.endsWith("last\r\n| Column 1 | Column 2 |\r\n| --- | --- |\r\n|  |  |\r\n"), true);
    expect(onlyCrlf(vault.read("Crlf.md"))).toBe(true);
  });

  it("takes a rich paste at its very end with CRLF endings only", async () => {
    await show("Paste.md");
    await app!.execute(`
      const source = document.createElement("div");
      source.id = "copy-source";
      source.innerHTML = '<ul><li><a href="https://a.example/one">One</a></li><li><strong>Two</strong></li></ul>';
      document.body.appendChild(source);
      const range = document.createRange();
      range.selectNodeContents(source);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    `);
    await ui.press("Ctrl+C");
    await app!.execute(`document.getElementById("copy-source").remove();`);
    await selectInEditor(app!, (await editorText(app!)).length);
    await ui.press("Ctrl+V");
    await waitForValue(() => vault.read("Paste.md"), "Paste here\r\nend- [One](https://a.example/one)\r\n- **Two**");
    expect(onlyCrlf(vault.read("Paste.md"))).toBe(true);
  });

  it("adds a property keeping the frontmatter hidden and the file CRLF", async () => {
    await show("Props.md");
    await ui.click(await ui.byRole("button", "Add property"));
    await ui.find('input[aria-label="New property name"]');
    await ui.type("status");
    await ui.press("Enter");
    await waitForValue(() => /^---\r\ntitle: Props\r\nstatus: *(""|'')?\r\n---\r\nBody\r\n$/.test(vault.read("Props.md") ?? ""), true);
    expect(onlyCrlf(vault.read("Props.md"))).toBe(true);
    const hidden = await app!.execute<{ fmLines: number; hiddenBlock: boolean }>(`
      const view = document.querySelector('.cr-md-view[data-active="true"]');
      return { fmLines: view.querySelectorAll(".cm-cr-fm-line").length, hiddenBlock: view.querySelector(".cm-cr-hidden-frontmatter") !== null };
    `);
    expect(hidden).toEqual({ fmLines: 0, hiddenBlock: true });
  });
});

describe("a note that starts with a byte-order mark", () => {
  it("keeps the mark after an edit", async () => {
    await show("Bom.md");
    await selectInEditor(app!, (await editorText(app!)).length);
    await ui.type("!");
    await waitForValue(() => vault.read("Bom.md"), "\ufeff---\ntitle: Marked\n---\nBody!");
  });
});
