// The backlinks panel mounted over a seeded vault of 10,000 notes (in memory)
// in which 1,000 notes link to one note twice each, timed against
// `vault.getBacklinks` of that note in the same page.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { createCommandRegistry, createSettingsStore, createWorkspaceStore, type AppEvents, type SessionContext } from "../../../web/core/src/index";
import { Emitter, MemoryVaultFs, detectPlatform } from "../../../web/shared-types/src/index";
import "../../../web/ui/src/index";
import { createVaultEngine, type VaultEngine } from "../../../web/vault-engine/src/index";
import { BacklinksView } from "../../../web/app/src/panels/backlinks/BacklinksView";
import { generateVault } from "../../engine/vault";

declare global {
  interface Window {
    benchReady: boolean;
    /** Milliseconds of `vault.getBacklinks` of the linked note. */
    timeGetBacklinks(): number;
    /** Milliseconds from making the linked note active until the panel's rows are laid out. */
    timePanelRows(): Promise<number>;
    /** How many notes link to the linked note, and with how many links. */
    linkCounts(): { notes: number; mentions: number };
  }
}

const NOTES = 10_000;
const LINKING_NOTES = 1_000;
const TARGET = "Hub.md";
/** A note nothing links to, active before each timed switch. */
const QUIET = "Quiet.md";

const host = document.getElementById("panel")!;
const generated = generateVault({ notes: NOTES, seed: 7 });
const files = new Map(generated.files);
files.set(TARGET, "# Hub\n\nThe note the others link to.\n");
files.set(QUIET, "# Quiet\n\nNothing links here.\n");
const step = Math.floor(generated.notePaths.length / LINKING_NOTES);
for (let index = 0; index < LINKING_NOTES; index++) {
  const path = generated.notePaths[index * step]!;
  files.set(path, `${files.get(path) as string}\nSee [[Hub]] for the plan.\nAnd back to [[Hub]] once more.\n`);
}
const vault: VaultEngine = createVaultEngine({ fs: new MemoryVaultFs(files), name: "Bench" });
const settings = createSettingsStore({});
const platform = detectPlatform();
const workspace = createWorkspaceStore();
const session: SessionContext = {
  platform,
  vault,
  settings,
  commands: createCommandRegistry({ settings, platform }),
  workspace,
  notices: { show: () => undefined },
  events: new Emitter<AppEvents>(),
};

function nextFrame(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
}

window.timeGetBacklinks = () => {
  const start = performance.now();
  vault.getBacklinks(TARGET);
  return performance.now() - start;
};

window.linkCounts = () => {
  const backlinks = vault.getBacklinks(TARGET);
  return { notes: backlinks.length, mentions: backlinks.reduce((sum, backlink) => sum + backlink.mentions.length, 0) };
};

window.timePanelRows = async () => {
  workspace.openFile(QUIET);
  const root: Root = createRoot(host);
  flushSync(() => root.render(<BacklinksView leafId="bench" state={{}} setState={() => undefined} app={session} active={false} inSidebar />));
  await nextFrame();
  const start = performance.now();
  flushSync(() => workspace.openFile(TARGET));
  const rows = host.querySelectorAll<HTMLElement>(".crp-link__mention");
  if (rows.length === 0) throw new Error("no mention rows drawn");
  // Reading a layout value of the last row makes the browser lay the rows out now.
  void rows[rows.length - 1]!.getBoundingClientRect().top;
  const elapsed = performance.now() - start;
  const linked = host.querySelector(".crp-link__section .crp-count")?.textContent;
  if (linked !== String(LINKING_NOTES)) throw new Error(`the panel counted ${linked} linking notes`);
  // Unmounting cancels the unlinked-mention search before it starts.
  flushSync(() => root.unmount());
  await nextFrame();
  return elapsed;
};

void vault.open().then(() => {
  window.benchReady = true;
});
