import { chooseFiles, EVENTS_FOLDER, icsToNotes, type IcsNotePayload, type SessionContext } from "@corvane/core";
import { baseName, isVaultError, parentPath } from "@corvane/shared-types";
import { Button, Modal } from "@corvane/ui";
import { useRef, useState } from "react";
import { showPlannerOverlay } from "./plannerOverlay";
import "./icsImport.css";

/** Calendar files larger than this are refused unread. */
export const MAX_ICS_BYTES = 10_485_760;
/** Suggested notes the dialog lists by name. */
const LISTED_PATHS = 8;
/** Numbered names tried when a listed name was taken meanwhile. */
const MAX_NAME_NUMBER = 9999;

type ImportContext = Pick<SessionContext, "vault" | "notices">;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

/** The dialog's sentence for a file with `count` events going into `folder`. */
export function importSummary(fileName: string, count: number, folder: string = EVENTS_FOLDER): string {
  if (count === 0) return `"${fileName}" has no events.`;
  return `"${fileName}" has ${plural(count, "event")}. Each becomes a note in ${folder}/. Existing notes are never overwritten.`;
}

/**
 * The events folder as the vault spells it: a folder that differs from it
 * only in letter case takes the notes, since the vault refuses to start its twin.
 */
export function eventsFolderOf(vault: ImportContext["vault"]): string {
  const wanted = EVENTS_FOLDER.toLowerCase();
  let twin: string | undefined;
  for (const folder of vault.allFolders()) {
    if (folder === EVENTS_FOLDER) return folder;
    if (twin === undefined && folder.toLowerCase() === wanted) twin = folder;
  }
  return twin ?? EVENTS_FOLDER;
}

function existsIgnoringCase(vault: ImportContext["vault"]): (path: string) => boolean {
  const taken = new Set<string>();
  for (const file of vault.allFiles()) taken.add(file.path.toLowerCase());
  for (const folder of vault.allFolders()) taken.add(folder.toLowerCase());
  return (path) => taken.has(path.toLowerCase());
}

/** Whether the folder of `path` holds an entry of its name in any letter case. */
async function nameTaken(vault: ImportContext["vault"], path: string): Promise<boolean> {
  const name = baseName(path).toLowerCase();
  try {
    return (await vault.fs.list(parentPath(path))).some((entry) => baseName(entry.path).toLowerCase() === name);
  } catch {
    return false;
  }
}

/**
 * Writes one note without ever replacing a file: a name taken since it was
 * listed gets the next free number. Any other refusal ends the tries at once.
 */
async function createImported(vault: ImportContext["vault"], payload: IcsNotePayload): Promise<string> {
  const stem = payload.suggestedPath.slice(0, -".md".length);
  const numbered = /^(.*) (\d+)$/.exec(stem);
  const base = numbered ? numbered[1] : stem;
  let number = numbered ? Number(numbered[2]) : 1;
  let path = payload.suggestedPath;
  for (;;) {
    try {
      await vault.saveNote(path, payload.markdown, { expectedMtimeMs: null });
      return path;
    } catch (error) {
      if (!isVaultError(error, "EXISTS") || number >= MAX_NAME_NUMBER || !(await nameTaken(vault, path))) throw error;
      number++;
      path = `${base} ${number}.md`;
    }
  }
}

/** Creates the notes one after another; a note that fails is reported and the rest go on. Answers how many were made. */
export async function importIcsNotes(
  ctx: ImportContext,
  payloads: readonly IcsNotePayload[],
  onProgress?: (done: number) => void,
  folder: string = EVENTS_FOLDER,
): Promise<number> {
  if (payloads.length > 0 && !ctx.vault.allFolders().includes(folder)) {
    try {
      await ctx.vault.createFolder(folder);
    } catch (error) {
      // A folder that exists under another letter case, or appeared meanwhile, still takes the notes.
      if (!isVaultError(error, "EXISTS")) throw error;
    }
  }
  let imported = 0;
  for (const [index, payload] of payloads.entries()) {
    try {
      await createImported(ctx.vault, payload);
      imported++;
    } catch (error) {
      ctx.notices.show(`Could not import "${payload.suggestedPath}": ${messageOf(error)}`, { kind: "error" });
    }
    onProgress?.(index + 1);
  }
  if (imported === 0) ctx.notices.show("No events were imported.", { kind: "warning" });
  else ctx.notices.show(`Imported ${plural(imported, "event")} into ${folder}/.`, { kind: imported === payloads.length ? "success" : "warning" });
  return imported;
}

interface ImportDialogProps {
  ctx: ImportContext;
  fileName: string;
  folder: string;
  payloads: IcsNotePayload[];
  close: () => void;
}

function ImportDialog({ ctx, fileName, folder, payloads, close }: ImportDialogProps) {
  const [progress, setProgress] = useState<number | null>(null);
  const importButton = useRef<HTMLButtonElement | null>(null);
  const count = payloads.length;
  const listed = payloads.slice(0, LISTED_PATHS);
  const run = async () => {
    setProgress(0);
    try {
      await importIcsNotes(ctx, payloads, setProgress, folder);
    } catch (error) {
      ctx.notices.show(`Could not import "${fileName}": ${messageOf(error)}`, { kind: "error" });
    } finally {
      close();
    }
  };
  return (
    <Modal
      open
      onClose={() => {
        if (progress === null) close();
      }}
      title="Import calendar file"
      size="sm"
      className="crpl-import"
      initialFocus={count === 0 ? undefined : importButton}
      footer={
        <>
          <Button onClick={close} disabled={progress !== null}>
            Cancel
          </Button>
          <Button ref={importButton} variant="primary" disabled={count === 0} loading={progress !== null} onClick={() => void run()}>
            {`Import ${plural(count, "event")}`}
          </Button>
        </>
      }
    >
      <p className="crpl-import__summary">{importSummary(fileName, count, folder)}</p>
      {count > 0 ? (
        <ul className="crpl-import__list">
          {listed.map((payload) => (
            <li key={payload.suggestedPath} className="cr-truncate">
              {payload.suggestedPath.slice(0, -".md".length)}
            </li>
          ))}
          {count > LISTED_PATHS ? <li className="crpl-import__more">{`and ${count - LISTED_PATHS} more`}</li> : null}
        </ul>
      ) : null}
      {progress !== null ? <p className="crpl-import__progress" role="status">{`Importing ${progress} of ${count}…`}</p> : null}
    </Modal>
  );
}

/** Shows the import dialog for a calendar text already read. */
export function showIcsImport(ctx: ImportContext, fileName: string, text: string): void {
  const folder = eventsFolderOf(ctx.vault);
  let payloads: IcsNotePayload[];
  try {
    payloads = icsToNotes(text, { folder, exists: existsIgnoringCase(ctx.vault) });
  } catch (error) {
    ctx.notices.show(`"${fileName}" is not a readable calendar file: ${messageOf(error)}`, { kind: "error" });
    return;
  }
  showPlannerOverlay((close) => <ImportDialog ctx={ctx} fileName={fileName} folder={folder} payloads={payloads} close={close} />);
}

/** The whole import: choose a calendar file, check it, and offer its events as notes in Events. */
export async function pickIcsFile(ctx: ImportContext): Promise<void> {
  const files = await chooseFiles({ accept: ".ics,text/calendar" });
  const file = files?.[0];
  if (!file) return;
  if (file.size > MAX_ICS_BYTES) {
    ctx.notices.show("This calendar file is too large to import (over 10 MB).", { kind: "error" });
    return;
  }
  let text: string;
  try {
    text = await file.text();
  } catch (error) {
    ctx.notices.show(`Could not read "${file.name}": ${messageOf(error)}`, { kind: "error" });
    return;
  }
  showIcsImport(ctx, file.name, text);
}
