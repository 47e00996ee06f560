import type { EditorState } from "@codemirror/state";
import { type EditorView, type Panel, type ViewUpdate } from "@codemirror/view";
import {
  SearchQuery,
  closeSearchPanel,
  findNext,
  findPrevious,
  getSearchQuery,
  openSearchPanel,
  replaceAll,
  replaceNext,
  search,
  searchPanelOpen,
  setSearchQuery,
} from "@codemirror/search";

/** Matches counted at most; beyond, the count reads "20000+". */
export const MATCH_COUNT_LIMIT = 20_000;
/** The longest selection taken over as the search text. */
const SELECTION_SEARCH_MAX = 120;

/** The count shown beside the find field. */
export function matchCountText(state: EditorState, query: SearchQuery): string {
  if (query.search === "") return "";
  if (!query.valid) return "Invalid pattern";
  const main = state.selection.main;
  const cursor = query.getCursor(state);
  let total = 0;
  let current = 0;
  for (let next = cursor.next(); !next.done; next = cursor.next()) {
    total++;
    if (total > MATCH_COUNT_LIMIT) break;
    if (next.value.from === main.from && next.value.to === main.to) current = total;
  }
  if (total === 0) return "No results";
  const shown = total > MATCH_COUNT_LIMIT ? `${MATCH_COUNT_LIMIT}+` : String(total);
  if (current > 0) return `${current} of ${shown}`;
  return `${shown} ${total === 1 ? "match" : "matches"}`;
}

function button(text: string, label: string, run: () => void, className = ""): HTMLButtonElement {
  const element = document.createElement("button");
  element.type = "button";
  element.textContent = text;
  element.title = label;
  element.setAttribute("aria-label", label);
  if (className) element.className = className;
  // Buttons never take the editor's selection or focus away on press.
  element.addEventListener("mousedown", (event) => event.preventDefault());
  element.addEventListener("click", run);
  return element;
}

let replaceWanted = false;

class FindPanel implements Panel {
  readonly dom: HTMLElement;
  readonly top = true;
  private readonly find: HTMLInputElement;
  private readonly replace: HTMLInputElement;
  private readonly count: HTMLElement;
  private readonly replaceRow: HTMLElement;
  private readonly toggles: Record<"caseSensitive" | "wholeWord" | "regexp", HTMLButtonElement>;
  private query: SearchQuery;

  constructor(private readonly view: EditorView) {
    this.query = getSearchQuery(view.state);
    this.dom = document.createElement("div");
    this.dom.className = "cr-find";
    this.dom.setAttribute("role", "search");
    const row = document.createElement("div");
    row.className = "cr-find-row";
    this.find = this.field("cr-find-input", "Find", "Find in note");
    this.count = document.createElement("span");
    this.count.className = "cr-find-count";
    this.count.setAttribute("aria-live", "polite");
    const toggle = (text: string, label: string, key: "caseSensitive" | "wholeWord" | "regexp") =>
      button(text, label, () => this.commit({ [key]: !this.query[key] }));
    this.toggles = { caseSensitive: toggle("Aa", "Match case", "caseSensitive"), wholeWord: toggle("ab", "Whole word", "wholeWord"), regexp: toggle(".*", "Regular expression", "regexp") };
    row.append(
      this.find,
      this.count,
      button("↑", "Previous match", () => findPrevious(view)),
      button("↓", "Next match", () => findNext(view)),
      this.toggles.caseSensitive,
      this.toggles.wholeWord,
      this.toggles.regexp,
      button("×", "Close find", () => this.close(), "cr-find-close"),
    );
    this.replaceRow = document.createElement("div");
    this.replaceRow.className = "cr-find-row cr-find-replace-row";
    this.replace = this.field("cr-find-replace", "Replace", "Replace with");
    this.replaceRow.append(this.replace, button("Replace", "Replace this match", () => replaceNext(view)), button("Replace all", "Replace all matches", () => replaceAll(view)));
    this.replaceRow.hidden = !replaceWanted;
    this.dom.append(row, this.replaceRow);
    this.dom.addEventListener("keydown", (event) => this.onKey(event));
    this.show();
  }

  private field(className: string, placeholder: string, label: string): HTMLInputElement {
    const input = document.createElement("input");
    input.className = className;
    input.placeholder = placeholder;
    input.setAttribute("aria-label", label);
    input.addEventListener("input", () => this.commit({}));
    return input;
  }

  private commit(patch: Partial<{ caseSensitive: boolean; wholeWord: boolean; regexp: boolean }>): void {
    const next = new SearchQuery({
      search: this.find.value,
      replace: this.replace.value,
      caseSensitive: patch.caseSensitive ?? this.query.caseSensitive,
      wholeWord: patch.wholeWord ?? this.query.wholeWord,
      regexp: patch.regexp ?? this.query.regexp,
    });
    if (!next.eq(this.query)) this.view.dispatch({ effects: setSearchQuery.of(next) });
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key === "Escape") {
      event.preventDefault();
      this.close();
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (event.target === this.replace) replaceNext(this.view);
      else if (event.shiftKey) findPrevious(this.view);
      else findNext(this.view);
    }
  }

  private close(): void {
    closeSearchPanel(this.view);
    this.view.focus();
  }

  private show(): void {
    this.query = getSearchQuery(this.view.state);
    if (this.find.value !== this.query.search) this.find.value = this.query.search;
    if (this.replace.value !== this.query.replace) this.replace.value = this.query.replace;
    for (const key of ["caseSensitive", "wholeWord", "regexp"] as const) this.toggles[key].setAttribute("aria-pressed", String(this.query[key]));
    this.count.textContent = matchCountText(this.view.state, this.query);
    this.find.classList.toggle("cr-find-invalid", this.query.search !== "" && !this.query.valid);
  }

  update(update: ViewUpdate): void {
    if (update.docChanged || update.selectionSet || update.transactions.some((tr) => tr.effects.some((effect) => effect.is(setSearchQuery)))) this.show();
  }

  mount(): void {
    (replaceWanted ? this.replace : this.find).focus();
    (replaceWanted ? this.replace : this.find).select();
  }

  /** Shows or hides the replace row and focuses the asked field. */
  focusField(withReplace: boolean): void {
    this.replaceRow.hidden = !withReplace;
    const field = withReplace ? this.replace : this.find;
    field.focus();
    field.select();
  }
}

const panels = new WeakMap<EditorView, FindPanel>();

/** The editor's search with the program's find and replace panel. */
export const findAndReplace = search({
  top: true,
  createPanel: (view) => {
    const panel = new FindPanel(view);
    panels.set(view, panel);
    return panel;
  },
});

/** Opens the find panel (with the replace row when asked, or when it already shows), taking a short selection as the search. */
export function openFind(view: EditorView, withReplace: boolean): boolean {
  const open = searchPanelOpen(view.state);
  const existing = panels.get(view);
  replaceWanted = withReplace || (open && existing !== undefined && !existing.dom.querySelector(".cr-find-replace-row")!.hasAttribute("hidden"));
  const { main } = view.state.selection;
  const selected = view.state.sliceDoc(main.from, main.to);
  if (!main.empty && selected.length <= SELECTION_SEARCH_MAX && !selected.includes("\n")) {
    const current = getSearchQuery(view.state);
    view.dispatch({
      effects: setSearchQuery.of(
        new SearchQuery({ search: selected, replace: current.replace, caseSensitive: current.caseSensitive, wholeWord: current.wholeWord, regexp: current.regexp }),
      ),
    });
  }
  if (!open) openSearchPanel(view);
  panels.get(view)?.focusField(replaceWanted);
  return true;
}
