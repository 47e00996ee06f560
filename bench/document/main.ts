// Times saving a 1 MB note through its document (an edit in a pane, the
// autosave firing, the new modification time adopted) against the engine's
// own save of the same text with the same expectation, on one engine.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { ChangeSet } from "../../web/node_modules/@codemirror/state";
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine, type VaultEngine } from "../../web/vault-engine/src/index";
import { acquireNoteDocument, type DocumentViewer } from "../../web/app/src/document/index";
import { seededRandom } from "../engine/vault";

const NOTE_BYTES = 1_000_000;
const ROUNDS = 31;
const TARGET = 1.1;
const SETTLE_MS = 100;
const WORDS = ["garden", "plan", "[[Other note]]", "#tag", "- [ ] task", "the", "and", "**bold**", "`code`", "note"];

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/**
 * Lets the engine's follow-up work of a save run outside the timings: the
 * batched index events, then the full-text library's update. That update
 * (taking the old 1 MB text out of the library and putting the new one in)
 * runs in slices after the save answers and takes longer than a fixed pause
 * on a loaded machine; a slice left over would land in the next timing, and
 * there the document's autosave timer waits behind it while a direct save,
 * which needs no timer, starts at once.
 */
async function settle(engine: VaultEngine): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  await engine.whenSearchReady();
  (globalThis as { gc?: () => void }).gc?.();
}

function generateNote(bytes: number): string {
  const random = seededRandom(7);
  const lines: string[] = [];
  let size = 0;
  while (size < bytes) {
    const words = Array.from({ length: 8 + Math.floor(random() * 10) }, () => WORDS[Math.floor(random() * WORDS.length)]);
    const line = random() < 0.05 ? `## Heading ${lines.length}` : words.join(" ");
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n");
}

async function main(): Promise<void> {
  const base = generateNote(NOTE_BYTES);
  const fs = new MemoryVaultFs({ "Doc.md": base, "Ref.md": base });
  // Snapshots off: both sides would take the same ones, and they only add noise.
  const engine = createVaultEngine({ fs, name: "Bench" });
  await engine.open();
  await engine.updateConfig({ snapshotIntervalMs: Number.MAX_SAFE_INTEGER });
  await engine.whenSearchReady();

  const { model } = acquireNoteDocument(engine, "Doc.md", 0);
  await model.ensureLoaded();
  let paneDoc = model.text;
  const pane: DocumentViewer = { id: "bench", apply: (changes) => void (paneDoc = changes.apply(paneDoc)) };
  model.attach(pane);
  const saved = () =>
    new Promise<void>((resolve) => {
      const off = model.controller.subscribe((state) => {
        if (state.saveState === "saved") {
          off();
          resolve();
        }
      });
    });

  let refText = base;
  let refMtime = (await fs.stat("Ref.md"))!.mtimeMs;
  const controllerTimes: number[] = [];
  const engineTimes: number[] = [];
  const throughController = async () => {
    const at = Math.floor(paneDoc.length / 2);
    const start = performance.now();
    const done = saved();
    const changes = ChangeSet.of({ from: at, insert: "x" }, paneDoc.length);
    paneDoc = changes.apply(paneDoc);
    model.applyLocal(pane, changes);
    await done;
    controllerTimes.push(performance.now() - start);
    await settle(engine);
  };
  const throughEngine = async () => {
    const start = performance.now();
    const middle = refText.length >> 1;
    refText = refText.slice(0, middle) + "x" + refText.slice(middle);
    const { stat } = await engine.saveNote("Ref.md", refText, { expectedMtimeMs: refMtime });
    refMtime = stat.mtimeMs;
    engineTimes.push(performance.now() - start);
    await settle(engine);
  };
  // Interleaved, each side first in every other round, so drifts of the machine hit both.
  for (let round = 0; round < ROUNDS; round++) {
    if (round % 2 === 0) {
      await throughController();
      await throughEngine();
    } else {
      await throughEngine();
      await throughController();
    }
  }
  if ((await fs.readText("Doc.md")) !== model.serialize()) throw new Error("the document's text did not reach the disk");
  const ratio = median(controllerTimes.slice(2)) / median(engineTimes.slice(2));
  console.log(`controller ${median(controllerTimes).toFixed(1)} ms, saveNote ${median(engineTimes).toFixed(1)} ms per save of ${(NOTE_BYTES / 1e6).toFixed(0)} MB`);
  console.log(`document-save-1mb: ${ratio.toFixed(2)}x (target <= ${TARGET.toFixed(2)}x)`);
  await engine.close();
}

await main();
