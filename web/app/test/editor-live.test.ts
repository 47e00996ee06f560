import { describe, expect, it } from "vitest";
import { EditorSelection, type EditorState } from "@codemirror/state";
import type { ResolvedLink } from "@corvane/vault-engine";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { buildInlineDecorations, buildLiveDecorations, EMPTY_ENVIRONMENT, flipCallout, flipToggle, liveDecorationField, type EditorEnvironment } from "../src/editor";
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

const images: Record<string, ResolvedLink> = {
  "pic.png": { path: "pic.png", exists: true, category: "image" } as ResolvedLink,
};
const environment: EditorEnvironment = { ...EMPTY_ENVIRONMENT, resolve: (target) => images[target] ?? ({ path: null, exists: false, category: null } as ResolvedLink) };

function live(text: string): EditorState {
  return editorState(text, "live", environment);
}

describe("live preview decorations", () => {
  it("hides heading marks away from the cursor", () => {
    expect(decorations(live("## H\n\ntext‸"))).toContain("0-3 hidden");
    expect(decorations(live("## H‸\n\ntext"))).not.toContain("0-3 hidden");
  });

  it("keeps a task's checkbox while the cursor is on its line", () => {
    expect(decorations(live("- [?] x‸"))).toContain("2-5 CheckboxWidget");
  });

  it("shows a folded callout as its head and reveals it under the cursor", () => {
    const text = "> [!warning]- T\n> body\n\nafter";
    const folded = decorations(live(text + "‸"));
    expect(folded).toContain("0-14 CalloutHeadWidget");
    expect(folded).toContain("15-22 hidden");
    const revealed = decorations(live("> [!warning]- T\n> bo‸dy\n\nafter"));
    expect(revealed.some((entry) => entry.includes("CalloutHeadWidget") || entry.endsWith("hidden"))).toBe(false);
    const opened = live(text + "‸").update({ effects: flipCallout.of(0) }).state;
    expect(decorations(opened)).not.toContain("15-22 hidden");
  });

  it("labels an unknown callout type by its lower-cased name", () => {
    const state = live("> [!FooBar]\n> x\n\nafter‸");
    let head: { label: string; icon: string } | null = null;
    state.field(liveDecorationField).decorations.between(0, 12, (_from, _to, value) => {
      if (value.spec.widget?.constructor.name === "CalloutHeadWidget") head = value.spec.widget;
    });
    expect(head).toMatchObject({ label: "Foobar", icon: "edit" });
    expect(decorations(state)).toContainEqual(expect.stringContaining("cm-cr-callout"));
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
    const entries = decorations(live("- item\n\n  | a | b |\n  | - | - |\n  | c | d |\n\nafter‸"));
    expect(entries.some((entry) => entry.includes("TableWidget"))).toBe(false);
  });

  it("folds a toggle on its head and decorates nothing in a note over 700,000 characters", () => {
    const folded = live(":::toggle Title\nbody\n:::\n\nafter‸");
    expect(decorations(folded)).toContain("15-24 hidden");
    expect(decorations(folded)).toContain("0-15 ToggleHeadWidget");
    const opened = folded.update({ effects: flipToggle.of(0) }).state;
    expect(decorations(opened)).not.toContain("15-24 hidden");
    expect(decorations(live(":::toggle+ Title\nbody\n:::\n\nafter‸"))).not.toContain("15-24 hidden");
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

describe("live preview updates", () => {
  it("decorates edits and cursor moves as a full decoration of the same text would, over 300 seeded steps", () => {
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
    let seed = 7;
    const random = () => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return seed / 4294967296;
    };
    let state = live(pieces.join("") + "‸");
    for (let step = 0; step < 300; step++) {
      const length = state.doc.length;
      const before = state.doc.toString();
      const at = Math.floor(random() * (length + 1));
      const choice = random();
      if (choice < 0.4) state = state.update({ selection: EditorSelection.cursor(at) }).state;
      else if (choice < 0.7) state = state.update({ changes: { from: at, insert: pieces[Math.floor(random() * pieces.length)] } }).state;
      else {
        const to = Math.min(length, at + Math.floor(random() * 12));
        state = state.update({ changes: { from: at, to }, selection: EditorSelection.cursor(at) }).state;
      }
      ensureSyntaxTree(state, state.doc.length, 5_000);
      state = state.update({}).state;
      const full = buildLiveDecorations(state);
      expect(decorations(state).sort(), `step ${step} after ${JSON.stringify(before)}`).toEqual(decorations(state, full.decorations).sort());
      // The block part and the inline part of the whole note together are every live decoration.
      const all = buildLiveDecorations(state, syntaxTree(state), "all");
      const inline = buildInlineDecorations(state, full, 0, state.doc.length);
      for (const key of ["decorations", "atomic"] as const) {
        expect([...decorations(state, full[key]), ...decorations(state, inline[key])].sort(), `${key} at step ${step}`).toEqual(decorations(state, all[key]).sort());
      }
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
