// A vault of a few thousand notes opened in the real window: every note is
// listed by the file explorer (each folder opened, the tree scrolled through)
// and found by a search for its own word; and an opening that meets unreadable
// files, notes of 20 MB and files changed on disk while it reads them finishes
// with each note indexed as the disk holds it, or left out when it cannot be read.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { SESSION } from "./support/noteVault";
import { LARGE_OPEN_WAIT_MS, openLargeVault } from "./support/largeVault";
import { makeScratchVault, type ScratchVault } from "./support/openVault";
import type { PageUi } from "./support/ui";

const FOLDERS = 20;
const NOTES_PER_FOLDER = 140;
const ROOT_NOTES = 200;
/** Each test opens a large vault, and then some. */
const TEST_TIMEOUT_MS = 300_000;

/** Size of each of the two huge notes. */
const HUGE_NOTE_BYTES = 20 * 1024 * 1024;
const PIPES = 12;
/** Notes created while the window opens the vault. */
const CREATED = 10;
const CHANGE_EVERY_MS = 15;
/** Created notes take the words from this number on, far from the other notes'. */
const FRESH_WORDS = 200_000;
/** How long the watcher may take to bring the last changes in. */
const SETTLE_WAIT_MS = 60_000;

let vault: ScratchVault | null = null;
let app: DesktopApp | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
  vault?.remove();
  vault = null;
});

/** A word no other note holds, and none holds as a part: four letters after a fixed start. */
function wordOf(index: number): string {
  let letters = "";
  for (let rest = index, i = 0; i < 4; i++, rest = Math.floor(rest / 26)) letters = String.fromCharCode(97 + (rest % 26)) + letters;
  return `qvx${letters}`;
}

/** A word that only this generation of this rewritten note holds. */
function generationWord(path: string, generation: number): string {
  return `qvxgen${wordOf(Number(/Note (\d+)\.md$/.exec(path)![1]))}z${wordOf(generation)}`;
}

function noteText(index: number, extra = ""): string {
  return `---\ntags: [bulk${index % 7}]\n---\n# Note ${index}\n\nThe ${wordOf(index)} lives here, next to [[Note ${(index + 1) % 100}]].${extra}\n`;
}

/** Folder i holds notes; a few hundred notes sit at the root. */
function manyNotes(folders = FOLDERS): Record<string, string> {
  const files: Record<string, string> = {};
  let index = 0;
  for (let folder = 0; folder < folders; folder++) {
    for (let i = 0; i < NOTES_PER_FOLDER; i++, index++) files[`Shelf ${String(folder).padStart(2, "0")}/Note ${index}.md`] = noteText(index);
  }
  for (let i = 0; i < ROOT_NOTES; i++, index++) files[`Note ${index}.md`] = noteText(index);
  return files;
}

/** Opens every folder of the explorer (the last first, so the others keep their rows) and scrolls the tree through, collecting the rows' paths. */
async function explorerPaths(ui: PageUi): Promise<Set<string>> {
  for (let folder = FOLDERS - 1; folder >= 0; folder--) {
    const path = `Shelf ${String(folder).padStart(2, "0")}`;
    await ui.click(`.ex__row[data-path="${path}"]`);
    await ui.waitUntil(`return document.querySelector('.ex__row[data-path="${path}/Note ${folder * NOTES_PER_FOLDER}.md"]') !== null;`);
  }
  const seen = new Set<string>();
  for (let top = 0; ; ) {
    const step = await ui.app.executeAsync<{ paths: string[]; top: number; end: boolean; height: number }>(`
      const done = arguments[arguments.length - 1];
      const scroller = document.querySelector('[data-testid=file-explorer] [role=tree]');
      scroller.scrollTop = arguments[0];
      scroller.dispatchEvent(new Event("scroll"));
      requestAnimationFrame(() => requestAnimationFrame(() => done({
        paths: [...scroller.querySelectorAll('.ex__row[data-path]')].map((row) => row.dataset.path),
        top: scroller.scrollTop,
        end: scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1,
        height: scroller.clientHeight,
      })));
    `, top);
    for (const path of step.paths) seen.add(path);
    if (step.end) break;
    top = step.top + Math.max(1, Math.floor(step.height / 2));
  }
  return seen;
}

describe("a vault of a few thousand notes in the window", () => {
  it("lists every note in the explorer and finds each one by its own word", async () => {
    const files = manyNotes();
    vault = makeScratchVault("corvane-large-", "Large vault", files);
    const opened = await openLargeVault(vault);
    app = opened.app;
    const ui = opened.ui;
    await ui.find('[data-testid=file-explorer] .ex__row[data-path="Shelf 00"]', { timeoutMs: LARGE_OPEN_WAIT_MS });

    const listed = await explorerPaths(ui);
    const notes = Object.keys(files);
    expect(notes.filter((path) => !listed.has(path))).toEqual([]);

    // The engine behind the window answers a search for each note's word with that note alone.
    const misses = await app.execute<string[]>(`
      const vault = ${SESSION}.vault;
      const notes = arguments[0];
      const misses = [];
      notes.forEach(([path, word]) => {
        const hits = vault.search(word, { limit: 5 }).map((hit) => hit.path);
        if (hits.length !== 1 || hits[0] !== path) misses.push(path + " -> " + hits.join(", "));
      });
      return misses;
    `, notes.map((path) => [path, wordOf(Number(/Note (\d+)\.md$/.exec(path)![1]))]));
    expect(misses).toEqual([]);

    // And the search panel shows one of them to the user.
    await ui.click(await ui.byRole("tab", "Search", { within: await ui.find(".sh-sidebar--left") }));
    await ui.click(await ui.byRole("combobox", "Search the vault"));
    await ui.type(wordOf(2345));
    await ui.press("Enter");
    await ui.waitUntil("return document.querySelector('.crp-search__status')?.textContent === '1 match in 1 file';");
    const row = await ui.find('.crp-search__results [role=option][title="Shelf 16/Note 2345.md"]');
    expect(await app.execute<string>("return arguments[0].querySelector('.crp-search__row-title').textContent;", row)).toBe("Note 2345");
   }, TEST_TIMEOUT_MS);

  it("finishes an opening that meets unreadable files, 20 MB notes and files changed while it reads them", async () => {
    const files = manyNotes(8);
    const notes = Object.keys(files);
    // Two notes of 20 MB, each with its own word at the very end.
    const filler = "Many words fill this very large note, line after line. ".repeat(40) + "\n";
    const huge = filler.repeat(Math.ceil(HUGE_NOTE_BYTES / filler.length));
    files["Big/Huge 0.md"] = `# Huge 0\n${huge}qvxhugea\n`;
    files["Big/Huge 1.md"] = `# Huge 1\n${huge}qvxhugeb\n`;
    vault = makeScratchVault("corvane-large-bad-", "Rough vault", files);
    const root = vault.root;
    // Named pipes with a note's name: reading one fails (only regular files are read).
    mkdirSync(join(root, "Pipes"));
    for (let i = 0; i < PIPES; i++) execFileSync("mkfifo", [join(root, "Pipes", `Pipe ${i}.md`)]);

    // While the window starts and opens the vault, notes are rewritten, deleted and created on disk.
    const rewritten = notes.filter((_, i) => i % 37 === 0);
    const deleted = notes.filter((_, i) => i % 53 === 1);
    const created: string[] = [];
    let generation = 0;
    let changing = true;
    const changer = (async () => {
      while (changing) {
        generation++;
        for (const path of rewritten) writeFileSync(join(root, path), `# Rewritten\n\nNow ${generationWord(path, generation)}.\n`);
        const path = deleted[generation - 1];
        if (path !== undefined) rmSync(join(root, path), { force: true });
        if (generation <= CREATED) {
          created.push(`Fresh/Fresh ${generation}.md`);
          mkdirSync(join(root, "Fresh"), { recursive: true });
          writeFileSync(join(root, created[created.length - 1]!), `# Fresh ${generation}\n\n${wordOf(FRESH_WORDS + generation)}\n`);
        }
        await new Promise((done) => setTimeout(done, CHANGE_EVERY_MS));
      }
    })();
    let opened: Awaited<ReturnType<typeof openLargeVault>>;
    try {
      opened = await openLargeVault(vault);
      app = opened.app;
      await opened.ui.find("[data-testid=file-explorer] .ex__row", { timeoutMs: LARGE_OPEN_WAIT_MS });
    } finally {
      changing = false;
      await changer;
    }
    const last = generation;
    const expected = {
      rewritten: rewritten.map((path) => [path, generationWord(path, last)]),
      gone: deleted.filter((path) => !existsSync(join(root, path))),
      created: created.map((path) => [path, wordOf(FRESH_WORDS + Number(path.replace(/\D/g, "")))]),
      kept: notes.filter((path) => !rewritten.includes(path) && !deleted.includes(path)).slice(0, 200).map((path) => [path, wordOf(Number(/Note (\d+)\.md$/.exec(path)![1]))]),
      huge: [["Big/Huge 0.md", "qvxhugea"], ["Big/Huge 1.md", "qvxhugeb"]],
    };
    // The watcher brings what changed after the reading into the index: every note ends as the disk holds it.
    const disagreements = () =>
      app!.execute<string[]>(`
        const vault = ${SESSION}.vault;
        const expected = arguments[0];
        const wrong = [];
        for (const [path, word] of [...expected.rewritten, ...expected.created, ...expected.kept, ...expected.huge]) {
          // Search forgives a letter, so a neighbour's word may follow; the note itself must come first.
          const hits = vault.search(word, { limit: 5 }).map((hit) => hit.path);
          if (hits[0] !== path) wrong.push(word + " finds [" + hits.join() + "], not " + path);
        }
        for (const path of expected.gone) if (vault.getEntry(path)) wrong.push(path + " is still listed");
        for (const entry of vault.allFiles()) if (entry.path.startsWith("Pipes/")) wrong.push(entry.path + " was indexed");
        return wrong;
      `, expected);
    await opened!.ui.waitUntil(async () => (await disagreements()).length === 0, { timeoutMs: SETTLE_WAIT_MS, message: "the index never agreed with the disk" }).catch(async (error) => {
      throw new Error(`${String(error)}: ${(await disagreements()).slice(0, 10).join("; ")}`);
    });
   }, TEST_TIMEOUT_MS);
});
