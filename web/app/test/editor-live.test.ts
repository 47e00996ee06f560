import { describe, expect, it } from "vitest";
import { EditorSelection, type EditorState, type Transaction } from "@codemirror/state";
import type { DecorationSet } from "@codemirror/view";
import type { ResolvedLink } from "@corvane/vault-engine";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { decorateDeferred, nearScreen, screenSpan } from "../src/editor/livePreview/deferredBlocks";
import { buildInlineDecorations, buildInlineForViewport, buildLiveDecorations, createNoteEditorState, DEFAULT_EDITOR_OPTIONS, EMPTY_ENVIRONMENT, updateInlineDecorations, flipCallout, flipToggle, liveDecorationField, type EditorEnvironment } from "../src/editor";
import { editorState } from "./editor-fixtures";

/** The live decorations of a state (or a given set) as "from-to what" strings. */
function decorations(state: EditorState, set = state.field(liveDecorationField).decorations): string[] {
  const out: string[] = [];
  set.between(0, state.doc.length, (from, to, value) => {
    const spec = value.spec;
    const what = spec.widget ? spec.widget.constructor.name : spec.class ?? spec.attributes?.class ?? (to > from ? "hidden" : "line");
    out.push(`${from}-${to} ${what}`);
  });
  return out;
}

/** Both parts of the live decorations of the whole note: the block part of the field and the inline part the lines on screen get. */
function shownSets(state: EditorState): DecorationSet[] {
  const blocks = state.field(liveDecorationField);
  return [blocks.decorations, blocks.lines, buildInlineDecorations(state, blocks, 0, state.doc.length).decorations];
}

/** Every live decoration of a state, of both parts, as "from-to what" strings. */
function shown(state: EditorState): string[] {
  return shownSets(state).flatMap((set) => decorations(state, set));
}

const images: Record<string, ResolvedLink> = {
  "pic.png": { path: "pic.png", exists: true, category: "image" } as ResolvedLink,
};
const environment: EditorEnvironment = { ...EMPTY_ENVIRONMENT, resolve: (target) => images[target] ?? ({ path: null, exists: false, category: null } as ResolvedLink) };

function live(text: string): EditorState {
  return editorState(text, "live", environment);
}

describe("live preview decorations", () => {
  it("hides heading marks away from the cursor", () => {
    expect(shown(live("## H\n\ntext‸"))).toContain("0-3 hidden");
    expect(shown(live("## H‸\n\ntext"))).not.toContain("0-3 hidden");
  });

  it("keeps a task's checkbox while the cursor is on its line", () => {
    expect(shown(live("- [?] x‸"))).toContain("2-5 CheckboxWidget");
  });

  it("shows a folded callout as its head and reveals it under the cursor", () => {
    const text = "> [!warning]- T\n> body\n\nafter";
    const folded = shown(live(text + "‸"));
    expect(folded).toContain("0-14 CalloutHeadWidget");
    expect(folded).toContain("15-22 hidden");
    const revealed = shown(live("> [!warning]- T\n> bo‸dy\n\nafter"));
    expect(revealed.some((entry) => entry.includes("CalloutHeadWidget") || entry.endsWith("hidden"))).toBe(false);
    const opened = live(text + "‸").update({ effects: flipCallout.of(0) }).state;
    expect(shown(opened)).not.toContain("15-22 hidden");
  });

  it("labels an unknown callout type by its lower-cased name", () => {
    const state = live("> [!FooBar]\n> x\n\nafter‸");
    let head: { label: string; icon: string } | null = null;
    for (const set of shownSets(state)) {
      set.between(0, 12, (_from, _to, value) => {
        if (value.spec.widget?.constructor.name === "CalloutHeadWidget") head = value.spec.widget;
      });
    }
    expect(head).toMatchObject({ label: "Foobar", icon: "edit" });
    expect(shown(state)).toContainEqual(expect.stringContaining("cm-cr-callout"));
  });

  it("replaces an image embed alone on its line and marks a missing one unresolved", () => {
    const shown = live("![[pic.png|300x200]]\n\nafter‸");
    let widget: { width?: number; height?: number } | null = null;
    shown.field(liveDecorationField).decorations.between(0, 20, (_from, _to, value) => {
      if (value.spec.widget?.constructor.name === "ImageWidget") widget = value.spec.widget;
    });
    expect(widget).toMatchObject({ width: 300, height: 200 });
    expect(decorations(live("![[gone.png]]\n\nafter‸"))).toContain("0-13 cm-cr-link cm-cr-wikilink cm-cr-link-unresolved");
  });

  it("leaves a table inside a list item as source with row classes", () => {
    const entries = shown(live("- item\n\n  | a | b |\n  | - | - |\n  | c | d |\n\nafter‸"));
    expect(entries.some((entry) => entry.includes("TableWidget"))).toBe(false);
  });

  it("folds a toggle on its head and decorates nothing in a note over 700,000 characters", () => {
    const folded = live(":::toggle Title\nbody\n:::\n\nafter‸");
    expect(shown(folded)).toContain("15-24 hidden");
    expect(shown(folded)).toContain("0-15 ToggleHeadWidget");
    const opened = folded.update({ effects: flipToggle.of(0) }).state;
    expect(shown(opened)).not.toContain("15-24 hidden");
    expect(shown(live(":::toggle+ Title\nbody\n:::\n\nafter‸"))).not.toContain("15-24 hidden");
    // A long note whose only toggle is typed far down, and then taken out again.
    const lines = Array.from({ length: 3_000 }, (_, index) => `line ${index}`).join("\n");
    const long = live(lines + "\n\nafter‸");
    const at = long.doc.line(2_500).from;
    const typed = long.update({ changes: { from: at, insert: ":::toggle Far\nbody\n:::\n" } }).state;
    expect(shown(typed)).toContain(`${at}-${at + 13} ToggleHeadWidget`);
    const removed = typed.update({ changes: [{ from: at, to: at + 14 }, { from: at + 19, to: at + 23 }] }).state;
    expect(shown(removed).some((entry) => entry.includes("ToggleHeadWidget"))).toBe(false);
    const huge = live("x".repeat(700_001));
    expect(huge.field(liveDecorationField).decorations.size).toBe(0);
  });

  it("never turns hostile link targets into sources", () => {
    const state = live("![](javascript:alert(1)) ![](file:///etc/passwd)\n\nafter‸");
    const sources: unknown[] = [];
    state.field(liveDecorationField).decorations.between(0, state.doc.length, (_from, _to, value) => {
      if (value.spec.widget?.constructor.name === "ImageWidget") sources.push(value.spec.widget.source);
    });
    expect(sources).toEqual([
      { kind: "external", url: "javascript:alert(1)" },
      { kind: "external", url: "file:///etc/passwd" },
    ]);
    expect(state.selection).toEqual(EditorSelection.single(state.doc.length));
  });
});

/** Pieces of notes that the seeded tests insert. */
const pieces = [
  "## Head\n",
  "- [ ] task\n",
  "- item\n",
  "> [!tip]- T\n> body\n",
  "> [!note] **T** [x](y)\n> b `c`\n",
  "| a | b |\n| - | - |\n| c | d |\n",
  "```js\nx\n```\n",
  "$$\ny\n$$\n",
  "**b** [[Other]] $z$ ==h==\n",
  "*[l](u) ![i](p.png)* \\* <https://x> %%c%% #tag [^1] ^id\n",
  ":::toggle *T* $m$\nin **b**\n:::\n",
  "\n",
  "text\n",
  "---\n",
  "> quote\n",
  "> q1 *e*\n> q2 `c` <https://y>\n",
];

/** A seeded generator of numbers in [0, 1). */
function seeded(start: number): () => number {
  let seed = start;
  return () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 4294967296;
  };
}

/** A random cursor move, insertion or deletion. */
function randomStep(state: EditorState, random: () => number): Transaction {
  const length = state.doc.length;
  const at = Math.floor(random() * (length + 1));
  const choice = random();
  if (choice < 0.4) return state.update({ selection: EditorSelection.cursor(at) });
  if (choice < 0.7) return state.update({ changes: { from: at, insert: pieces[Math.floor(random() * pieces.length)] } });
  const to = Math.min(length, at + Math.floor(random() * 12));
  return state.update({ changes: { from: at, to }, selection: EditorSelection.cursor(at) });
}

describe("live preview updates", () => {
  it("decorates edits and cursor moves as a full decoration of the same text would, over 300 seeded steps", () => {
    const random = seeded(7);
    let state = live(pieces.join("") + "‸");
    for (let step = 0; step < 300; step++) {
      const before = state.doc.toString();
      state = randomStep(state, random).state;
      ensureSyntaxTree(state, state.doc.length, 5_000);
      state = state.update({}).state;
      const full = buildLiveDecorations(state);
      expect(decorations(state).sort(), `step ${step} after ${JSON.stringify(before)}`).toEqual(decorations(state, full.decorations).sort());
      expect(decorations(state, state.field(liveDecorationField).lines), `lines at step ${step}`).toEqual(decorations(state, full.lines));
      // The block part and the inline part of the whole note together are every live decoration.
      const all = buildLiveDecorations(state, syntaxTree(state), "all");
      const inline = buildInlineDecorations(state, full, 0, state.doc.length);
      for (const key of ["decorations", "atomic"] as const) {
        expect([...decorations(state, full[key]), ...decorations(state, inline[key])].sort(), `${key} at step ${step}`).toEqual(decorations(state, all[key]).sort());
      }
      expect(decorations(state, full.lines), `lines at step ${step}`).toEqual(decorations(state, all.lines));
    }
  });
});

describe("inline decorations of the lines on screen", () => {
  it("match a fresh build of the blocks on screen after edits, cursor moves, parser steps and scrolling, over 300 seeded steps", () => {
    const random = seeded(11);
    const lines = ["**b** [[Other]] $z$ ==h==\n", "*e* `c` #tag\n\n", "> q *e* [l](u)\n", "- [ ] *t*\n", "| a | *b* |\n| - | - |\n", "```\nx\n```\n", "\n", ":::toggle *T*\nin **b**\n:::\n"];
    const text = Array.from({ length: 60 }, (_, index) => lines[index % 6]).join("");
    let state = live(text + "‸");
    const randomViewport = (current: EditorState) => {
      const from = Math.floor(random() * current.doc.length);
      return { from, to: Math.min(current.doc.length, from + Math.floor(random() * 200)) };
    };
    let viewport = randomViewport(state);
    let inline = buildInlineForViewport(state, viewport);
    const check = (label: string) => {
      const covered = inline.covered!;
      const expected = buildInlineDecorations(state, state.field(liveDecorationField), covered.from, covered.to);
      for (const key of ["decorations", "atomic"] as const) expect(decorations(state, inline[key]), `${key} ${label}`).toEqual(decorations(state, expected[key]));
      expect(covered.from <= viewport.from && covered.to >= Math.min(viewport.to, state.doc.length), label).toBe(true);
    };
    for (let step = 0; step < 300; step++) {
      const choice = random();
      if (choice < 0.25) viewport = randomViewport(state);
      else if (choice < 0.5) viewport = { from: Math.max(0, viewport.from - 40), to: Math.min(state.doc.length, viewport.to + 40) };
      const tr = randomStep(state, random);
      const inserted = lines[Math.floor(random() * 7)];
      // The tree parsed only so far, then completed, as the background parser would.
      const typed = choice < 0.8 ? tr : state.update({ changes: { from: Math.min(state.doc.length, viewport.to), insert: inserted } });
      const next = typed.state;
      viewport = { from: typed.changes.mapPos(viewport.from), to: typed.changes.mapPos(viewport.to) };
      inline = updateInlineDecorations(inline, state, next, typed.changes, 1, viewport);
      state = next;
      check(`after step ${step}`);
      ensureSyntaxTree(state, state.doc.length, 5_000);
      const parsed = state.update({});
      inline = updateInlineDecorations(inline, state, parsed.state, parsed.changes, 1, viewport);
      state = parsed.state;
      check(`after parsing step ${step}`);
    }
  });
});

describe("hidden frontmatter while typing", () => {
  it("stays hidden after each key typed at the end of a short note", () => {
    let state = editorState("---\na: 1\n---\n# T\n\n- [ ] x\n", "live");
    const hidesFrontmatter = (current: EditorState) => {
      let found = false;
      current.field(liveDecorationField).decorations.between(0, 12, (from, to, value) => {
        if (from === 0 && to === 12 && value.spec.block === true) found = true;
      });
      return found;
    };
    expect(hidesFrontmatter(state)).toBe(true);
    for (const key of "See [[K\n") {
      state = state.update({ changes: { from: state.doc.length, insert: key }, userEvent: "input.type" }).state;
      expect(hidesFrontmatter(state)).toBe(true);
    }
  });
});

describe("text the parser reaches away from the screen", () => {
  it("is decorated later when a key sends the parser on, and in the end as a full build would", () => {
    const blocks = ["## Head\n\n", "- [ ] task **b**\n\n", "| a | b |\n| - | - |\n| c | d |\n\n", "$$\nx^2\n$$\n\n", "```js\nconst a = 1;\n```\n\n", "Some *soft* text and `code`.\n\n"];
    const text = Array.from({ length: 4_000 }, (_, index) => blocks[index % blocks.length]).join("");
    let state = createNoteEditorState({ text, environment, mode: "live", options: DEFAULT_EDITOR_OPTIONS, lineEnding: "\n" });
    state = state.update({ selection: EditorSelection.cursor(text.length - 100) }).state;
    const screen = state.field(screenSpan);
    Object.assign(screen, { from: text.length - 3_000, to: text.length });
    const parsedAtFirst = syntaxTree(state).length;
    ensureSyntaxTree(state, text.length, 5_000);
    state = state.update({ changes: { from: text.length - 100, insert: "x" } }).state;
    expect(syntaxTree(state).length).toBe(state.doc.length);
    const waiting = state.field(liveDecorationField).deferred ?? [];
    expect(waiting.length).toBeGreaterThan(0);
    expect(waiting[0].from).toBeLessThanOrEqual(parsedAtFirst + 1_000);
    const full = () => decorations(state, buildLiveDecorations(state).decorations).sort();
    // Near the screen the text is decorated at once; far above it, not yet.
    const nearFrom = text.length - 20_000;
    const near = (entries: string[]) => entries.filter((entry) => Number(entry.split("-")[0]) >= nearFrom).sort();
    expect(near(decorations(state))).toEqual(near(full()));
    expect(decorations(state).length).toBeLessThan(full().length);
    for (let step = 0; step < 100 && (state.field(liveDecorationField).deferred ?? []).length > 0; step++) {
      state = state.update({ effects: decorateDeferred.of(null) }).state;
    }
    expect(state.field(liveDecorationField).deferred ?? []).toEqual([]);
    expect(decorations(state).sort()).toEqual(full());
    expect(decorations(state, state.field(liveDecorationField).lines)).toEqual(decorations(state, buildLiveDecorations(state).lines));
  });

  it("is decorated later when the background parser passes it, near the screen at once", () => {
    const blocks = ["| a | b |\n| - | - |\n| c | d |\n\n", "$$\nx^2\n$$\n\n", "Some *soft* text.\n\n"];
    const text = Array.from({ length: 4_000 }, (_, index) => blocks[index % blocks.length]).join("");
    let state = createNoteEditorState({ text, environment, mode: "live", options: DEFAULT_EDITOR_OPTIONS, lineEnding: "\n" });
    Object.assign(state.field(screenSpan), { from: 0, to: 2_000 });
    // The parser's step reaches the end of the note; no key was pressed.
    ensureSyntaxTree(state, text.length, 5_000);
    state = state.update({}).state;
    expect(syntaxTree(state).length).toBe(text.length);
    const waiting = state.field(liveDecorationField).deferred ?? [];
    expect(waiting.length).toBeGreaterThan(0);
    const full = () => decorations(state, buildLiveDecorations(state).decorations).sort();
    const near = (entries: string[]) => entries.filter((entry) => Number(entry.split("-")[0]) < 20_000).sort();
    expect(near(decorations(state))).toEqual(near(full()));
    expect(decorations(state).length).toBeLessThan(full().length);
    // What was left for later waits for an idle moment: none of it counts as near the screen.
    expect(waiting.filter((span) => nearScreen(state.field(screenSpan), span) !== null)).toEqual([]);
    for (let step = 0; step < 100 && (state.field(liveDecorationField).deferred ?? []).length > 0; step++) {
      state = state.update({ effects: decorateDeferred.of(null) }).state;
    }
    expect(decorations(state).sort()).toEqual(full());
  });

  it("is decorated at once while no editor shows the state", () => {
    const text = Array.from({ length: 3_000 }, (_, index) => (index % 2 ? "## Head\n\n" : "| a | b |\n| - | - |\n\n")).join("");
    let state = createNoteEditorState({ text, environment, mode: "live", options: DEFAULT_EDITOR_OPTIONS, lineEnding: "\n" });
    ensureSyntaxTree(state, text.length, 5_000);
    state = state.update({ changes: { from: text.length, insert: "x" } }).state;
    expect(state.field(liveDecorationField).deferred ?? []).toEqual([]);
    expect(decorations(state).sort()).toEqual(decorations(state, buildLiveDecorations(state).decorations).sort());
    expect(decorations(state, state.field(liveDecorationField).lines)).toEqual(decorations(state, buildLiveDecorations(state).lines));
  });
});
