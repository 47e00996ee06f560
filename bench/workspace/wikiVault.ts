// A seeded vault shaped like a real wiki (1,000 notes of 4–64 KB, 16 MB in all,
// with the engine generator's frontmatter, headings, links and tags) opened in
// the real window, from a click on its row of the vault list to the workspace
// drawn: cold (no index cache) and warm (from the cache), each against the
// engine opening the same files in Node with its parse pool.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { pageUi } from "../../tests/desktop/support/ui";
import { generateVault, seededRandom } from "../engine/vault";
import { pageOpenings } from "./pageFloors";
import { carryAnswerCopies, engineOpens, median, withAnswerCopies, writeVaultOnce } from "./vaultOpening";

const NOTES = 1_000;
const SEED = 16;
const TOTAL_BYTES = 16 * 1024 * 1024;
const MIN_NOTE_BYTES = 4 * 1024;
const MAX_NOTE_BYTES = 64 * 1024;
const TARGET = 1.3;
const ROUNDS_DEFAULT = 3;
const OPEN_WAIT_MS = 300_000;
const CACHE_FILE = ".corvane/index-cache.json";
const SHELL_DRAWN = "[data-testid=app-shell] .sh-leaf";
const VAULT_ROW = ".sh-recent__open";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? (process.argv[index + 1] ?? null) : null;
}

/**
 * The generator's notes grown to wiki-page sizes: each note's body (its
 * sections, with their links, tags and block ids) is repeated up to the note's
 * size, drawn log-uniformly and scaled so the notes sum to about 16 MB.
 */
export function wikiVaultFiles(): Map<string, string | Uint8Array> {
  const { files, notePaths } = generateVault({ notes: NOTES, seed: SEED });
  const random = seededRandom(SEED + 1);
  const drawn = notePaths.map(() => MIN_NOTE_BYTES * Math.pow(MAX_NOTE_BYTES / MIN_NOTE_BYTES, random()));
  const scale = TOTAL_BYTES / drawn.reduce((sum, size) => sum + size, 0);
  notePaths.forEach((path, index) => {
    const text = files.get(path) as string;
    const size = Math.min(MAX_NOTE_BYTES, Math.max(MIN_NOTE_BYTES, Math.round(drawn[index]! * scale)));
    const bodyStart = text.indexOf("\n## ");
    const body = text.slice(bodyStart);
    let grown = text;
    while (grown.length < size + body.length) grown += body;
    // Cut at the end of the line that reaches the size (the generator writes ASCII only).
    files.set(path, grown.slice(0, Math.max(text.length, grown.indexOf("\n", size - 1) + 1)));
  });
  return files;
}

/** A click on the vault's row notes the time; a frame watcher notes the first frame with the workspace drawn. */
const INSTALL_PROBE = `
  const probe = { chosenAt: null, drawnAt: null };
  window.__benchWiki = probe;
  document.addEventListener("click", (event) => {
    if (probe.chosenAt !== null || !(event.target instanceof Element) || !event.target.closest(${JSON.stringify(VAULT_ROW)})) return;
    probe.chosenAt = performance.now();
    const watch = () => {
      if (document.querySelector(${JSON.stringify(SHELL_DRAWN)}) !== null) probe.drawnAt = performance.now();
      else requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  }, true);
`;

/** Where the opening's time went: the engine's marks and the bridge's commands, from the click on. */
const PROFILE = `
  const probe = window.__benchWiki;
  const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("corvane:"))
    .map((m) => m.name.slice(8) + " " + Math.round(m.startTime - probe.chosenAt));
  const commands = {};
  for (const entry of performance.getEntriesByType("resource")) {
    if (!entry.name.startsWith("ipc://") || entry.startTime < probe.chosenAt || entry.startTime > probe.drawnAt) continue;
    const name = decodeURIComponent(entry.name.slice("ipc://localhost/".length));
    const row = (commands[name] ??= { count: 0, ms: 0, longest: 0 });
    row.count++;
    row.ms += Math.round(entry.duration);
    row.longest = Math.max(row.longest, Math.round(entry.duration));
  }
  return { marks, commands };
`;

/**
 * One opening in a fresh window: its milliseconds from the click on the vault
 * to the workspace drawn. The cold opening (`writeCache`) waits for the index
 * cache and carries the program's answer copies out to `copies`; the warm one
 * starts with them in its data folder, as a user's next launch would.
 */
async function windowOpen(folder: string, label: string, writeCache: boolean, copies: string): Promise<number> {
  let app: DesktopApp | null = null;
  try {
    const recent = withRecentVaults([{ id: vaultIdFor(folder), name: "Wiki vault", path: folder, lastOpenedMs: Date.UTC(2026, 0, 1) }]);
    app = await startApp({ prepare: writeCache ? recent : withAnswerCopies(recent, copies) });
    const ui = pageUi(app);
    const row = await ui.find(VAULT_ROW, { timeoutMs: 60_000 });
    await app.execute("performance.clearResourceTimings(); performance.setResourceTimingBufferSize(100000); performance.clearMarks();");
    await app.execute(INSTALL_PROBE);
    await ui.click(row);
    const deadline = Date.now() + OPEN_WAIT_MS;
    let probe: { chosenAt: number | null; drawnAt: number | null } | null = null;
    while (probe?.drawnAt == null) {
      if (Date.now() > deadline) throw new Error(`${label}: the workspace was not drawn`);
      await sleep(200);
      probe = await app.execute("return window.__benchWiki;");
    }
    const took = probe.drawnAt - probe.chosenAt!;
    console.log(`# ${label}: workspace drawn ${took.toFixed(0)} ms after the click`);
    const profile = await app.execute<{ marks: string[]; commands: Record<string, { count: number; ms: number; longest: number }> }>(PROFILE);
    console.log(`#   marks (ms after the click): ${profile.marks.join(", ")}`);
    for (const [name, row] of Object.entries(profile.commands)) {
      console.log(`#   ${name}: ${row.count} requests, ${row.ms} ms summed, longest ${row.longest} ms`);
    }
    if (writeCache) {
      // The cache is written 15 s after a cold opening; the warm opening reads it.
      const cache = join(folder, CACHE_FILE);
      const until = Date.now() + 120_000;
      while (!existsSync(cache)) {
        if (Date.now() > until) throw new Error(`${label}: the window wrote no index cache`);
        await sleep(500);
      }
      await sleep(1000);
      console.log(`#   answer copies carried to the next window: ${await carryAnswerCopies(app.dataFolder, copies)}`);
    }
    return took;
  } finally {
    await app?.close();
  }
}

/**
 * The 16 MB wiki figures; answers whether they were asked for alone
 * (`--only-16mb`), so the caller can stop there. `--skip-16mb` leaves them
 * out, `--rounds-16mb N` sets the rounds.
 */
export async function wikiVaultFigures(): Promise<boolean> {
  if (process.argv.includes("--skip-16mb") || process.argv.includes("--only-50k")) return false;
  const scratch = mkdtempSync(join(tmpdir(), "corvane-bench-16mb-"));
  const folder = join(scratch, "Wiki vault");
  const rounds = Number(textOption("rounds-16mb") ?? ROUNDS_DEFAULT);
  try {
    console.log(`generating ${NOTES} wiki notes of 16 MB`);
    writeVaultOnce(folder, wikiVaultFiles);
    const cold: number[] = [];
    const warm: number[] = [];
    const engineCold: number[] = [];
    const engineWarm: number[] = [];
    const pageWarm: number[] = [];
    const pagePooledCold: number[] = [];
    const oneNote: number[] = [];
    const tiny = join(scratch, "One note");
    writeVaultOnce(tiny, () => new Map([["Note.md", "# Note\n\nOne line.\n"]]));
    for (let round = 0; round < rounds; round++) {
      rmSync(join(folder, CACHE_FILE), { force: true });
      const copies = join(scratch, "answer-copies");
      cold.push(await windowOpen(folder, `round ${round + 1} cold`, true, copies));
      warm.push(await windowOpen(folder, `round ${round + 1} warm`, false, copies));
      const engine = await engineOpens(folder, "Wiki vault");
      console.log(`# round ${round + 1}: engine in Node cold ${engine.cold.toFixed(0)} ms, warm ${engine.warm.toFixed(0)} ms`);
      engineCold.push(engine.cold);
      engineWarm.push(engine.warm);
      const page = await pageOpenings(folder, "Wiki vault", OPEN_WAIT_MS);
      console.log(
        `# round ${round + 1}: engine in the page (from memory, no parse workers) cold ${page.cold.toFixed(0)} ms, warm ${page.warm.toFixed(0)} ms;` +
          ` cold with the window's parse workers ${page.pooledCold.toFixed(0)} ms`,
      );
      pageWarm.push(page.warm);
      pagePooledCold.push(page.pooledCold);
      oneNote.push(await windowOpen(tiny, `round ${round + 1} one note`, false, join(scratch, "no-copies")));
    }
    const figure = (name: string, ratio: number) => console.log(`${name}: ${ratio.toFixed(2)}x (target <= ${TARGET.toFixed(2)}x)`);
    figure("window-cold-open-16mb", median(cold) / median(engineCold));
    figure("window-warm-open-16mb", median(warm) / median(engineWarm));
    console.log(
      `# floor: the engine's warm open in the page ${median(pageWarm).toFixed(0)} ms = ${(median(pageWarm) / median(engineWarm)).toFixed(2)}x` +
        ` its warm open in Node; the window's ${(median(warm) / median(pageWarm)).toFixed(2)}x the page's`,
    );
    console.log(
      `# floor: the engine's cold open in the page with the window's parse workers ${median(pagePooledCold).toFixed(0)} ms = ` +
        `${(median(pagePooledCold) / median(engineCold)).toFixed(2)}x its cold open in Node with Node's workers; ` +
        `the window's ${(median(cold) / median(pagePooledCold)).toFixed(2)}x the page's`,
    );
    // What any opening costs the window before the vault's size counts: the watch, the listing, one read, the first drawing.
    console.log(
      `# floor: a vault of one note opens in the window in ${median(oneNote).toFixed(0)} ms = ` +
        `${(median(oneNote) / median(engineWarm)).toFixed(2)}x the engine's warm open of the wiki in Node`,
    );
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  return process.argv.includes("--only-16mb");
}
