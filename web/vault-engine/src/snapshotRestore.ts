import type { EngineCore } from "./engineCore";
import type { SaveNoteResult } from "./engineOptions";
import { saveLocked } from "./fileMutations";

/** Writes a snapshot's text back over its file, snapshotting what the file holds now. */
export function restoreSnapshot(core: EngineCore, id: string): Promise<SaveNoteResult> {
  return core.lock(async () => {
    const path = core.userPath(await core.snapshots.pathOf(id));
    const text = await core.snapshots.readText(id);
    const disk = await core.fs.stat(path);
    let snapshotted = false;
    if (disk !== null && disk.kind === "file") {
      await core.snapshots.take(path, await core.fs.readText(path), { force: true });
      snapshotted = true;
    }
    const { stat } = await saveLocked(core, path, text, { snapshot: false }, "external");
    return { stat, snapshotted };
  });
}
