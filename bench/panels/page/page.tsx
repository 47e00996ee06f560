// The file explorer and the search panel mounted over a seeded vault of 10,000
// notes in 1,000 nested folders (in memory), each timed against the engine
// call it draws from, in the same page.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { createCommandRegistry, createSettingsStore, createWorkspaceStore, type AppEvents, type SessionContext, type ViewProps } from "../../../web/core/src/index";
import { Emitter, MemoryVaultFs, detectPlatform } from "../../../web/shared-types/src/index";
import "../../../web/ui/src/index";
import { createVaultEngine, type VaultEngine } from "../../../web/vault-engine/src/index";
import { FileExplorerView } from "../../../web/app/src/panels/explorer/FileExplorerView";
import { explorerStore } from "../../../web/app/src/panels/explorer/explorerStore";
import { SearchView } from "../../../web/app/src/panels/search/SearchView";
import { generateVault } from "../../engine/vault";

declare global {
  interface Window {
    benchReady: boolean;
    /** Milliseconds of `vault.getTree()` right after a save. */
    timeTreeAfterSave(): Promise<number>;
    /** Milliseconds from mounting the explorer, right after a save, until its rows are laid out. */
    timeExplorerMount(): Promise<number>;
    /** Milliseconds from "Expand all folders" until the expanded rows are laid out. */
    timeExpandAll(): Promise<number>;
    /** Milliseconds of `vault.search(word, {limit: 200})`. */
    timeSearch(word: string): number;
    /** Milliseconds from Enter in the search box until the first result rows are laid out. */
    timeSearchPanel(word: string): Promise<number>;
    hits(word: string): number;
    /** `timeSearchPanel` in parts: the search, the rest of the key's handling, and laying the rows out. */
    splitSearchPanel(word: string): Promise<{ search: number; handling: number; layout: number; total: number }>;
    /** Mounts the search panel with `word` typed, ready for `enterPrimed`. */
    primeSearchPanel(word: string): Promise<void>;
    /** Presses Enter in the primed panel and lays its rows out: the time, the rows drawn and the elements in the list. */
    enterPrimed(): { ms: number; rows: number; elements: number; panelElements: number };
    unmountPanel(): Promise<void>;
    /** Indexes a second, seeded vault of 50,000 notes, waits for its search to be filled and mounts the search panel over it, its box focused. */
    mountLargeSearch(): Promise<void>;
    /** Starts noting the gaps between frames. */
    watchFrames(): void;
    /** Stops noting and answers the longest gap between two frames, in milliseconds. */
    longestFrame(): number;
  }
}

const NOTES = 10_000;
const FOLDERS = 1_000;
const LARGE_NOTES = 50_000;
const LARGE_FOLDERS = 5_000;
const SEARCH_LIMIT = 200;

const host = document.getElementById("panel")!;
const generated = generateVault({ notes: NOTES, folders: FOLDERS, seed: 7 });
const fs = new MemoryVaultFs(generated.files);
const vault: VaultEngine = createVaultEngine({ fs, name: "Bench" });
const settings = createSettingsStore({});
const platform = detectPlatform();
const session: SessionContext = {
  platform,
  vault,
  settings,
  commands: createCommandRegistry({ settings, platform }),
  workspace: createWorkspaceStore(),
  notices: { show: () => undefined },
  events: new Emitter<AppEvents>(),
};
let root: Root | null = null;
let frameWatch: { last: number; longest: number; running: boolean } | null = null;
let saves = 0;

function nextFrame(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
}

/** A save that leaves the engine's tree cache stale, as editing a note does. */
async function save(): Promise<void> {
  saves += 1;
  await vault.saveNote(generated.notePaths[0]!, `# Edited ${saves}\n`);
}

function unmount(): void {
  if (root) flushSync(() => root!.unmount());
  root = null;
}

function mount(Panel: (props: ViewProps) => unknown, state: Record<string, unknown> = {}): void {
  root = createRoot(host);
  const View = Panel as (props: ViewProps) => React.ReactElement;
  flushSync(() => root!.render(<View leafId="bench" state={state} setState={() => undefined} app={session} active={false} inSidebar />));
}

/** Reads a layout value of the panel's last drawn row, so the browser lays the rows out now. */
function layOut(selector: string): void {
  const rows = host.querySelectorAll<HTMLElement>(selector);
  if (rows.length === 0) throw new Error(`no ${selector} drawn`);
  void rows[rows.length - 1]!.getBoundingClientRect().top;
}

window.timeTreeAfterSave = async () => {
  await save();
  const start = performance.now();
  vault.getTree();
  return performance.now() - start;
};

window.timeExplorerMount = async () => {
  unmount();
  explorerStore.reset();
  await save();
  await nextFrame();
  const start = performance.now();
  mount(FileExplorerView);
  layOut(".ex__row");
  const elapsed = performance.now() - start;
  await nextFrame();
  unmount();
  return elapsed;
};

window.timeExpandAll = async () => {
  unmount();
  explorerStore.reset();
  mount(FileExplorerView);
  await save();
  await nextFrame();
  const button = host.querySelector<HTMLButtonElement>('button[aria-label="Expand all folders"]')!;
  const start = performance.now();
  flushSync(() => button.click());
  layOut(".ex__row");
  const elapsed = performance.now() - start;
  if (host.querySelector('button[aria-label="Collapse all folders"]') === null) throw new Error("the folders did not expand");
  await nextFrame();
  unmount();
  return elapsed;
};

window.timeSearch = (word) => {
  const start = performance.now();
  vault.search(word, { limit: SEARCH_LIMIT });
  return performance.now() - start;
};

window.hits = (word) => vault.search(word, { limit: SEARCH_LIMIT }).length;

/** Mounts the search panel with `word` typed into its box, and answers the box. */
async function typedSearch(word: string): Promise<HTMLInputElement> {
  unmount();
  mount(SearchView);
  const input = host.querySelector<HTMLInputElement>('input[aria-label="Search the vault"]')!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  flushSync(() => {
    setValue.call(input, word);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await nextFrame();
  return input;
}

function pressEnter(input: HTMLInputElement): void {
  flushSync(() => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
}

window.timeSearchPanel = async (word) => {
  const input = await typedSearch(word);
  const start = performance.now();
  pressEnter(input);
  layOut(".crp-search__row");
  const elapsed = performance.now() - start;
  await nextFrame();
  unmount();
  return elapsed;
};

let primed: HTMLInputElement | null = null;

window.primeSearchPanel = async (word) => {
  primed = await typedSearch(word);
};

window.enterPrimed = () => {
  const start = performance.now();
  pressEnter(primed!);
  layOut(".crp-search__row");
  const ms = performance.now() - start;
  const list = host.querySelector(".crp-search__results")!;
  return { ms, rows: list.querySelectorAll(".crp-search__row").length, elements: list.querySelectorAll("*").length, panelElements: host.querySelectorAll("*").length };
};

window.unmountPanel = async () => {
  await nextFrame();
  unmount();
};

window.splitSearchPanel = async (word) => {
  const input = await typedSearch(word);
  const search = vault.search;
  let searching = 0;
  vault.search = (query, options) => {
    const start = performance.now();
    try {
      return search.call(vault, query, options);
    } finally {
      searching += performance.now() - start;
    }
  };
  try {
    const start = performance.now();
    pressEnter(input);
    const handled = performance.now();
    layOut(".crp-search__row");
    const end = performance.now();
    return { search: searching, handling: handled - start - searching, layout: end - handled, total: end - start };
  } finally {
    vault.search = search;
    await nextFrame();
    unmount();
  }
};

window.mountLargeSearch = async () => {
  unmount();
  const large = generateVault({ notes: LARGE_NOTES, folders: LARGE_FOLDERS, seed: 11 });
  const largeVault = createVaultEngine({ fs: new MemoryVaultFs(large.files), name: "Bench 50k" });
  await largeVault.open();
  // The typing starts once the background fill is done: while it runs, Chromium's
  // yields keep the benchmark's own calls waiting for as long as it lasts.
  await largeVault.whenSearchReady();
  const largeSession: SessionContext = { ...session, vault: largeVault, workspace: createWorkspaceStore() };
  root = createRoot(host);
  flushSync(() => root!.render(<SearchView leafId="bench-large" state={{ focusSeq: 1 }} setState={() => undefined} app={largeSession} active inSidebar />));
};

window.watchFrames = () => {
  const watch = { last: performance.now(), longest: 0, running: true };
  frameWatch = watch;
  const tick = (now: number) => {
    if (!watch.running) return;
    watch.longest = Math.max(watch.longest, now - watch.last);
    watch.last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};

window.longestFrame = () => {
  if (!frameWatch) return 0;
  frameWatch.running = false;
  return Math.max(frameWatch.longest, performance.now() - frameWatch.last);
};

void vault.open().then(() => {
  window.benchReady = true;
});
