import { detectPlatform, shellBridgeGlobal } from "@corvane/shared-types";

/** How long an object address for a download stays alive. */
const OBJECT_URL_LIFETIME_MS = 10_000;

/** The shell's report of a download the page started: the name asked for, and where it landed or why it failed. */
export interface DownloadFinished {
  name: string;
  ok: boolean;
  path?: string;
  message?: string;
}

/** The event the shell sends when a download has been written or has failed. */
export const DOWNLOAD_FINISHED_EVENT = "download-finished";

function clickDownload(name: string, bytes: Uint8Array, type: string): void {
  const copy = new Uint8Array(bytes);
  const url = URL.createObjectURL(new Blob([copy], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
}

// Downloads waiting for the shell's report, by the name asked for, oldest first.
const waiting = new Map<string, ((finished: DownloadFinished) => void)[]>();
let listening: Promise<unknown> | null = null;
let lastDownload: Promise<void> = Promise.resolve();

function listenForDownloads(): Promise<unknown> {
  listening ??= (async () => {
    const shell = shellBridgeGlobal();
    if (!shell) return;
    await shell.listen(DOWNLOAD_FINISHED_EVENT, (payload) => {
      const finished = payload as DownloadFinished;
      if (typeof finished?.name !== "string") return;
      const queue = waiting.get(finished.name);
      const next = queue?.shift();
      if (queue && queue.length === 0) waiting.delete(finished.name);
      next?.(finished);
    });
  })();
  return listening;
}

/**
 * Offers bytes to the user as a download named `name`. In a browser it answers
 * true once the download is handed over. In the shell, which picks a free name
 * in the download folder, it answers true only once the file is written and
 * false when writing it failed.
 */
export async function saveFile(name: string, bytes: Uint8Array, type: string): Promise<boolean> {
  if (!detectPlatform().inShell) {
    clickDownload(name, bytes, type);
    return true;
  }
  try {
    await listenForDownloads();
  } catch (error) {
    console.warn("[corvane] download reports unavailable", error);
    clickDownload(name, bytes, type);
    return true;
  }
  // WebKit drops a download link clicked while another one is starting, so
  // each download waits until the one before it has been reported.
  const turn = lastDownload;
  const done = turn.then(() => {
    const report = new Promise<DownloadFinished>((resolve) => {
      const queue = waiting.get(name) ?? [];
      queue.push(resolve);
      waiting.set(name, queue);
    });
    clickDownload(name, bytes, type);
    return report;
  });
  lastDownload = done.then(
    () => undefined,
    () => undefined,
  );
  const finished = await done;
  if (!finished.ok) console.warn(`[corvane] download of ${name} failed: ${finished.message ?? "unknown error"}`);
  return finished.ok;
}
