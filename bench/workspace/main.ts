// The workspace in the real window over a generated 10,000-note vault on disk:
// quick-switcher keystrokes against the engine's quickSwitch alone, and page
// loads to the drawn workspace against the engine's warm open alone. Both sides
// of each figure run in the same window, in interleaved rounds.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { pageUi, type PageUi } from "../../tests/desktop/support/ui";
import { generateVault, seededRandom } from "../engine/vault";
import { largeVaultFigures } from "./largeVault";
import { wikiVaultFigures } from "./wikiVault";

const NOTES = 10_000;
const SEED = 42;
const TARGETS = { keystroke: 1.25, boot: 1.3 };
/** Typed queries per round. */
const QUERIES = 6;
const BOOT_ROUNDS_DEFAULT = 7;
const KEY_ROUNDS_DEFAULT = 3;
/** The first opening indexes 10,000 notes through the bridge; the index cache follows 15 s after it. */
const COLD_OPEN_WAIT_MS = 300_000;
const CACHE_WAIT_MS = 90_000;
const BOOT_WAIT_MS = 300_000;

const SHELL_DRAWN = "[data-testid=app-shell] .sh-leaf";

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? (process.argv[index + 1] ?? null) : null;
}

function option(name: string, fallback: number): number {
  const index = process.argv.indexOf(`--${name}`);
  const value = index >= 0 ? Number(process.argv[index + 1]) : NaN;
  return Number.isInteger(value) && value > 0 ? value : fallback;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function sum(values: number[]): number {
  return values.reduce((total, value) => total + value, 0);
}

/** The mean without the tenth highest and the tenth lowest values. */
function trimmedMean(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const cut = Math.floor(sorted.length / 10);
  const kept = sorted.slice(cut, sorted.length - cut);
  return sum(kept) / kept.length;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function waitUntil(check: () => boolean | Promise<boolean>, timeoutMs: number, what: string): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function writeVault(folder: string): string[] {
  const { files } = generateVault({ notes: NOTES, seed: SEED });
  const fresh = !existsSync(folder);
  for (const [path, content] of fresh ? files : []) {
    const target = join(folder, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, content);
  }
  return [...files.keys()].filter((path) => path.endsWith(".md"));
}

/** Queries a user might type: the start of a note's first word, a blank, and part of its number. */
function pickQueries(notePaths: string[]): string[] {
  const random = seededRandom(SEED + 1);
  const queries: string[] = [];
  while (queries.length < QUERIES) {
    const stem = notePaths[Math.floor(random() * notePaths.length)]!.split("/").pop()!.replace(/\.md$/, "");
    const [word, , number] = stem.split(" ");
    if (!word || !number) continue;
    queries.push(`${word.slice(0, 4)} ${number.slice(0, 2)}`);
  }
  return queries;
}

// ---- boot ------------------------------------------------------------------

/** Reloads the page and answers the time from its navigation start to the first frame with the workspace drawn. */
async function timeBoot(app: DesktopApp): Promise<number | null> {
  await app.execute("window.__benchOldPage = true; location.reload();");
  await waitUntil(
    async () => {
      try {
        return await app.execute<boolean>("return window.__benchOldPage !== true && document.readyState !== 'loading';");
      } catch {
        return false;
      }
    },
    60_000,
    "the reloaded page",
  );
  // A frame watcher in the page notes the time; polled from here, since a boot may outlast a script's time limit.
  const already = await app.execute<boolean>(
    `const drawn = () => document.querySelector(${JSON.stringify(SHELL_DRAWN)}) !== null;
     if (drawn()) return true;
     const tick = () => (drawn() ? (window.__benchDrawnAt = performance.now()) : requestAnimationFrame(tick));
     tick();
     return false;`,
  );
  // Drawn before the watcher was in place: the time is not known to the frame.
  if (already) return null;
  let at: number | null = null;
  await waitUntil(
    async () => (at = await app.execute<number | null>("return window.__benchDrawnAt ?? null;")) !== null,
    BOOT_WAIT_MS,
    "the workspace after a reload",
  );
  return at;
}

/** A warm open of the same vault by a second engine over a fresh desktop adapter, and its close. */
async function timeEngineOpen(app: DesktopApp, vaultId: string): Promise<number> {
  await app.execute(
    `window.__benchOpen = null;
     (async () => {
       const hooks = window.__corvaneAutomation;
       const session = hooks.appStore().getState().session;
       const opened = await hooks.platform().openVault(${JSON.stringify(vaultId)});
       const Engine = session.vault.constructor;
       const engine = new Engine({ fs: opened.fs, name: opened.name });
       const start = performance.now();
       await engine.open();
       const took = performance.now() - start;
       await engine.close();
       return took;
     })().then((took) => (window.__benchOpen = took), () => (window.__benchOpen = -1));`,
  );
  let took: number | null = null;
  await waitUntil(async () => (took = await app.execute<number | null>("return window.__benchOpen;")) !== null, BOOT_WAIT_MS, "the engine's own open");
  if (took === null || took < 0) throw new Error("the engine's own open failed");
  return took;
}

// ---- switcher ----------------------------------------------------------------

/** Watches the switcher: each input change starts a sample that ends when rows for that text are committed. */
const INSTALL_KEYSTROKE_PROBE = `
  if (!window.__benchKeys) {
    const probe = { samples: [], start: null, text: null };
    window.__benchKeys = probe;
    document.addEventListener("input", (event) => {
      if (!(event.target instanceof HTMLInputElement) || !event.target.closest('[data-cr-overlay="switcher"]')) return;
      probe.start = performance.now();
      probe.text = event.target.value;
    }, true);
    new MutationObserver(() => {
      const shown = document.querySelector(".sh-overlay__results")?.getAttribute("data-query");
      if (probe.start !== null && shown === probe.text) {
        probe.samples.push(performance.now() - probe.start);
        probe.start = null;
      }
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-query"] });
  }
  window.__benchKeys.samples = [];
`;

/**
 * The engine alone for the text now in the switcher, with the workspace's
 * recent files and the switcher's limit. The engine narrows a query from the
 * one it ranked before, as the keystroke's own ranking did from `before`, the
 * text typed before it: that text is ranked first, untimed, so the timed
 * ranking starts where the keystroke's started (not from its own answer, a
 * cheaper one).
 */
const timeQuickSwitch = (before: string) => `
  const session = window.__corvaneAutomation.appStore().getState().session;
  const text = document.querySelector('[data-cr-overlay="switcher"] input').value;
  const options = { limit: 40, recents: session.workspace.getState().recentFiles };
  session.vault.quickSwitch(${JSON.stringify(before)}, options);
  const start = performance.now();
  session.vault.quickSwitch(text, options);
  return performance.now() - start;
`;

/** The text the switcher ranked last, across queries and rounds: the next keystroke's ranking narrows from it. */
let rankedBefore = "";

/**
 * Types each query into the switcher one character at a time and, once each
 * keystroke's rows are committed (the keystroke probe has its sample), calls
 * `afterKey` with the text ranked before the one now typed.
 */
async function typeEachKey(app: DesktopApp, ui: PageUi, queries: string[], afterKey: (before: string) => Promise<void>): Promise<number[]> {
  await app.execute(INSTALL_KEYSTROKE_PROBE);
  const recorded = () => app.execute<number>("return window.__benchKeys.samples.length;");
  for (const query of queries) {
    await ui.click(await ui.byRole("button", /^Go to file/));
    await ui.find('[data-cr-overlay="switcher"] input:focus');
    for (const [index, char] of [...query].entries()) {
      const samples = await recorded();
      await ui.type(char);
      await waitUntil(async () => (await recorded()) > samples, 60_000, `rows after typing "${char}" of "${query}"`);
      await afterKey(rankedBefore);
      rankedBefore = query.slice(0, index + 1);
    }
    await ui.press("Escape");
    await ui.waitUntil(`return document.querySelector("[data-cr-overlay]") === null;`);
  }
  return app.execute<number[]>("return window.__benchKeys.samples;");
}

/**
 * Types each query into the switcher; after each keystroke's rows are
 * committed, the engine alone answers the same text, so both sides of every
 * pair run in the same state of the page.
 */
async function typeQueries(app: DesktopApp, ui: PageUi, queries: string[]): Promise<{ keys: number[]; alone: number[] }> {
  const alone: number[] = [];
  const keys = await typeEachKey(app, ui, queries, async (before) => {
    alone.push(await app.execute<number>(timeQuickSwitch(before)));
  });
  return { keys, alone };
}

/**
 * What the figure's two sides leave out of each other, in a pass of its own
 * after the timed rounds: the engine's call the keystroke itself makes (the
 * page's engine wrapped for the pass), against the same call alone right after
 * ranking the text before (the figure's reference) and alone after the page
 * idled for two frames and a pause, as it does between keystrokes.
 */
const SEARCH_PASS_SETUP = `
  const vault = window.__corvaneAutomation.appStore().getState().session.vault;
  const own = vault.quickSwitch;
  const pass = { own, inside: [], warm: [], idle: [], done: true };
  vault.quickSwitch = function (query, options) {
    const start = performance.now();
    const result = own.call(this, query, options);
    if (query !== "") pass.inside.push(performance.now() - start);
    return result;
  };
  window.__benchSearchPass = pass;
`;

const timeSearchAlone = (before: string) => `
  const pass = window.__benchSearchPass;
  const session = window.__corvaneAutomation.appStore().getState().session;
  const text = document.querySelector('[data-cr-overlay="switcher"] input').value;
  const options = { limit: 40, recents: session.workspace.getState().recentFiles };
  const search = (query) => pass.own.call(session.vault, query, options);
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  pass.done = false;
  (async () => {
    search(${JSON.stringify(before)});
    await frame();
    await frame();
    await new Promise((done) => setTimeout(done, 10));
    let start = performance.now();
    search(text);
    pass.idle.push(performance.now() - start);
    search(${JSON.stringify(before)});
    start = performance.now();
    search(text);
    pass.warm.push(performance.now() - start);
  })().finally(() => (pass.done = true));
`;

async function searchPass(app: DesktopApp, ui: PageUi, queries: string[]): Promise<{ keys: number[]; inside: number[]; warm: number[]; idle: number[] }> {
  await app.execute(SEARCH_PASS_SETUP);
  try {
    const keys = await typeEachKey(app, ui, queries, async (before) => {
      await app.execute(timeSearchAlone(before));
      await waitUntil(() => app.execute<boolean>("return window.__benchSearchPass.done;"), 60_000, "the search alone");
    });
    const { inside, warm, idle } = await app.execute<{ inside: number[]; warm: number[]; idle: number[] }>(
      "const { inside, warm, idle } = window.__benchSearchPass; return { inside, warm, idle };",
    );
    return { keys, inside, warm, idle };
  } finally {
    await app.execute("delete window.__corvaneAutomation.appStore().getState().session.vault.quickSwitch;");
  }
}

// ---- main ----------------------------------------------------------------------

if (await wikiVaultFigures()) process.exit(0);
if (await largeVaultFigures()) process.exit(0);
// --vault DIR keeps the generated vault in DIR (made on the first run) for later runs.
const kept = textOption("vault");
const scratch = kept ?? mkdtempSync(join(tmpdir(), "corvane-bench-workspace-"));
const vaultFolder = join(scratch, "Bench vault");
let app: DesktopApp | null = null;
try {
  console.log(`generating ${NOTES} notes`);
  const notePaths = writeVault(vaultFolder);
  const queries = pickQueries(notePaths);
  const vaultId = vaultIdFor(vaultFolder);
  app = await startApp({
    prepare: (dataFolder) => {
      withRecentVaults([{ id: vaultId, name: "Bench vault", path: vaultFolder, lastOpenedMs: Date.UTC(2026, 0, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: vaultId } }));
    },
  });
  const ui = pageUi(app);
  console.log("first opening (cold index)");
  await ui.find(SHELL_DRAWN, { timeoutMs: COLD_OPEN_WAIT_MS });
  const cache = join(vaultFolder, ".corvane", "index-cache.json");
  await waitUntil(() => existsSync(cache), CACHE_WAIT_MS, "the index cache");
  // A new tab offers "Go to file"; the saved layout keeps it for the boots.
  await ui.press("Ctrl+T");
  await ui.byRole("button", /^Go to file/);
  await sleep(1500);

  const boot: number[] = [];
  const engineOpen: number[] = [];
  const bootRounds = option("rounds", BOOT_ROUNDS_DEFAULT);
  for (let round = 0; round < bootRounds; round++) {
    const drawn = await timeBoot(app);
    if (drawn !== null) boot.push(drawn);
    await ui.byRole("button", /^Go to file/, { timeoutMs: 60_000 });
    engineOpen.push(await timeEngineOpen(app, vaultId));
  }
  if (boot.length === 0) throw new Error("the workspace was always drawn before the page could watch for it");

  const keys: number[] = [];
  const reference: number[] = [];
  let warmKeys = 0;
  for (let round = 0; round < option("key-rounds", KEY_ROUNDS_DEFAULT); round++) {
    const pairs = await typeQueries(app, ui, queries);
    keys.push(...pairs.keys);
    reference.push(...pairs.alone);
    if (round === 0) warmKeys = keys.length;
  }

  // The window's clock counts whole milliseconds, near the size of one sample: the
  // figure sets the mean time of the keystrokes against the engine's for the same
  // texts, each side without its tenth highest and lowest (a loaded machine stalls
  // either side now and then). The first round warms up (the engine makes each
  // note's match texts on the first query).
  const warm = option("key-rounds", KEY_ROUNDS_DEFAULT) > 1 ? warmKeys : 0;
  const keyRatio = trimmedMean(keys.slice(warm)) / trimmedMean(reference.slice(warm));
  const bootRatio = median(boot) / median(engineOpen);
  const means = (values: number[]) =>
    `${median(values).toFixed(2)} ms median, ${(sum(values.slice(warm)) / (values.length - warm)).toFixed(2)} ms mean and ${trimmedMean(values.slice(warm)).toFixed(2)} ms trimmed mean after the first round`;
  console.log(`switcher keystroke over ${keys.length} keys: ${means(keys)}; quickSwitch alone: ${means(reference)} (queries ${JSON.stringify(queries)})`);
  const search = await searchPass(app, ui, queries);
  console.log(
    `switcher search, a pass of its own over ${search.inside.length} keys (trimmed means): keystroke ${trimmedMean(search.keys).toFixed(2)} ms, its own quickSwitch call ${trimmedMean(search.inside).toFixed(2)} ms; ` +
      `alone right after the text before ${trimmedMean(search.warm).toFixed(2)} ms; alone after two frames and 10 ms idle ${trimmedMean(search.idle).toFixed(2)} ms`,
  );
  console.log(`boot to workspace: ${median(boot).toFixed(0)} ms over ${boot.length} loads; engine warm open alone ${median(engineOpen).toFixed(0)} ms`);
  console.log(`switcher-keystroke-10k: ${keyRatio.toFixed(2)}x (target <= ${TARGETS.keystroke.toFixed(2)}x)`);
  console.log(`boot-to-workspace-10k: ${bootRatio.toFixed(2)}x (target <= ${TARGETS.boot.toFixed(2)}x)`);
} finally {
  await app?.close();
  if (!kept) rmSync(scratch, { recursive: true, force: true });
}
