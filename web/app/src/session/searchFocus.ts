import { isModuleEnabled, openInSidebar, uiStore, viewRegistry, type SettingsStore, type Side, type WorkspaceState, type WorkspaceStore } from "@corvane/core";

/** The search panel's view type. */
const SEARCH_VIEW = "search";
/**
 * The switch a vault may store to turn the vault search off. It is not among
 * the core modules (they default to off when unknown), so only a stored false
 * turns it off.
 */
export const SEARCH_MODULE = "global-search";

/** What the focus requests act on. */
export interface SearchFocusDeps {
  readonly workspace: WorkspaceStore;
  readonly settings: Pick<SettingsStore, "get">;
  readonly ui?: Pick<typeof uiStore, "getState" | "subscribe" | "setMobileDrawer">;
}

/** The sidebar that already holds a search tab, left before right; the left one otherwise. */
function searchSide(state: WorkspaceState): Side {
  for (const side of ["left", "right"] as const) {
    if (state[side].tabs.some((leaf) => leaf.view.type === SEARCH_VIEW)) return side;
  }
  return "left";
}

function focusSeqOf(state: WorkspaceState, side: Side): number {
  const leaf = state[side].tabs.find((candidate) => candidate.view.type === SEARCH_VIEW);
  const seq = leaf?.view.state.focusSeq;
  return typeof seq === "number" && Number.isFinite(seq) ? seq : 0;
}

function searchTurnedOff(settings: Pick<SettingsStore, "get">): boolean {
  const definition = viewRegistry.get(SEARCH_VIEW);
  if (!definition) return true;
  const current = settings.get();
  if (definition.module && !isModuleEnabled(current, definition.module)) return true;
  const modules: unknown = current.modules;
  return typeof modules === "object" && modules !== null && Object.prototype.hasOwnProperty.call(modules, SEARCH_MODULE)
    && (modules as Record<string, unknown>)[SEARCH_MODULE] === false;
}

/**
 * Answers the UI store's search-focus requests ("Search vault", search
 * bookmarks): the sidebar's search tab is shown (the drawer on the phone),
 * takes the request's query when it has one, and its box takes focus with its
 * text selected. While the search is turned off a request does nothing.
 */
export function bindSearchFocus({ workspace, settings, ui = uiStore }: SearchFocusDeps): () => void {
  let seen = ui.getState().searchFocus.nonce;
  return ui.subscribe((state) => {
    const request = state.searchFocus;
    if (request.nonce === seen) return;
    seen = request.nonce;
    if (searchTurnedOff(settings)) return;
    workspace.update((layout) => {
      const side = searchSide(layout);
      // One more than the tab's own counter, so that a counter kept in a stored layout never hides a request.
      const patch: Record<string, unknown> = { focusSeq: focusSeqOf(layout, side) + 1 };
      if (request.query !== undefined) patch.query = request.query === "" ? undefined : request.query;
      return openInSidebar(layout, side, { type: SEARCH_VIEW, state: patch });
    });
    if (ui.getState().mobileLayout) ui.setMobileDrawer(searchSide(workspace.getState()));
  });
}
