// A note tab in the real window: typing saves to disk 800 ms after the last
// key, closing the window keeps the last keys, a crash leaves a draft that the
// next start offers back, and the editor tells the panels what it holds.
import { programPid, waitForExit, type DesktopApp } from "./support/app";
import { closeNoteApp, editorText, makeNoteVault, openNote, waitForValue, type NoteVault } from "./support/noteVault";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe("saving a note", () => {
  it("shows unsaved changes while typing, saves 800 ms after the last key, and reports dirty and cursor lines on the window", async () => {
    vault = makeNoteVault({ "Plan.md": "# Plan\n\nfirst\n" });
    const opened = await openNote(vault, "Plan.md");
    app = opened.app;
    const { ui } = opened;
    await app.execute(`
      window.__signals = [];
      for (const name of ["corvane:editor-dirty", "corvane:editor-heading"]) {
        window.addEventListener(name, (event) => window.__signals.push([name.slice(15), event.detail]));
      }
    `);
    await ui.click(".cr-md-cm .cm-content");
    await ui.press("Ctrl+End");
    await ui.type("hello");
    expect(await ui.text(".cr-md-save")).toBe("Unsaved changes");
    expect(vault.read("Plan.md")).toBe("# Plan\n\nfirst\n");
    const typedAt = Date.now();
    await waitForValue(() => vault.read("Plan.md"), "# Plan\n\nfirst\nhello");
    expect(Date.now() - typedAt).toBeGreaterThanOrEqual(600);
    await ui.waitUntil(`return document.querySelector(".cr-md-save").textContent === "Saved";`);

    await ui.press("Ctrl+Home");
    const signals = await app.execute<[string, { path: string; dirty?: boolean; line?: number }][]>("return window.__signals;");
    expect(signals).toContainEqual(["dirty", { path: "Plan.md", dirty: true }]);
    expect(signals).toContainEqual(["dirty", { path: "Plan.md", dirty: false }]);
    expect(signals).toContainEqual(["heading", { path: "Plan.md", line: 3 }]);
    await ui.waitUntil(`return window.__signals.some(([name, detail]) => name === "heading" && detail.line === 0);`);
  });

  it("keeps the last keys when the window closes 100 ms after them", async () => {
    vault = makeNoteVault({ "Plan.md": "start" });
    const opened = await openNote(vault, "Plan.md");
    app = opened.app;
    await opened.ui.click(".cr-md-cm .cm-content");
    await opened.ui.press("Ctrl+End");
    await opened.ui.type(" and the end");
    await sleep(100);
    await app.execute("window.__CORVANE__.close();");
    await waitForExit(app);
    expect(vault.read("Plan.md")).toBe("start and the end");
  });

  it("offers the draft of a crash three seconds into typing, and recovering it restores that text", async () => {
    vault = makeNoteVault({ "Plan.md": "base" });
    const opened = await openNote(vault, "Plan.md");
    app = opened.app;
    await opened.ui.click(".cr-md-cm .cm-content");
    await opened.ui.press("Ctrl+End");
    // Continuous typing: a key every 150 ms never lets the 800 ms autosave fire before 4 s.
    const started = Date.now();
    let typed = "";
    while (Date.now() - started < 3000) {
      await opened.ui.type("x");
      typed += "x";
      await sleep(150);
    }
    expect(vault.read("Plan.md")).toBe("base");
    const pid = programPid(vault.configHome);
    if (pid === null) throw new Error("the program's process was not found");
    process.kill(pid, "SIGKILL");
    await closeNoteApp(app);
    app = null;

    const again = await openNote(vault, "Plan.md", { fresh: false });
    app = again.app;
    const banner = await again.ui.find(".cr-banner-info");
    expect(await again.ui.text(banner)).toMatch(/^Unsaved changes from .+ were found\. The app closed before they were written to the file\./);
    expect(await editorText(app)).toBe("base");
    await again.ui.click(await again.ui.byRole("button", "Recover unsaved changes"));
    const recovered = await editorText(app);
    expect(recovered).toMatch(/^basex+$/);
    expect(typed.startsWith(recovered.slice(4))).toBe(true);
    await waitForValue(() => vault.read("Plan.md"), recovered);
  });
});
