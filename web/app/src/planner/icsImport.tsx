import { chooseFiles, EVENTS_FOLDER, icsToNotes, type IcsNotePayload, type SessionContext } from "@corvane/core";
import { isVaultError } from "@corvane/shared-types";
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

/** The dialog's sentence for a file with `count` events. */
export function importSummary(fileName: string, count: number): string {
  if (count === 0) return `"${fileName}" has no events.`;
  return `"${fileName}" has ${plural(count, "event")}. Each becomes a note in ${EVENTS_FOLDER}/. Existing notes are never overwritten.`;
}

function existsIgnoringCase(vault: ImportContext["vault"]): (path: string) => boolean {
  const taken = new Set<string>();
  for (const file of vault.allFiles()) taken.add(file.path.toLowerCase());
  for (const folder of vault.allFolders()) taken.add(folder.toLowerCase());
  return (path) => taken.has(path.toLowerCase());
}

/** Writes one note without ever replacing a file: a name taken since it was listed gets the next free number. */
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
      if (!isVaultError(error, "EXISTS") || number >= MAX_NAME_NUMBER) throw error;
      number++;
      path = `${base} ${number}.md`;
    }
  }
}

/** Creates the notes one after another; a note that fails is reported and the rest go on. Answers how many were made. */
export async function importIcsNotes(ctx: ImportContext, payloads: readonly IcsNotePayload[], onProgress?: (done: number) => void): Promise<number> {
  if (payloads.length > 0 && !ctx.vault.allFolders().includes(EVENTS_FOLDER)) {
    try {
      await ctx.vault.createFolder(EVENTS_FOLDER);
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
  else ctx.notices.show(`Imported ${plural(imported, "event")} into ${EVENTS_FOLDER}/.`, { kind: imported === payloads.length ? "success" : "warning" });
  return imported;
}

function ImportDialog({ ctx, fileName, payloads, close }: { ctx: ImportContext; fileName: string; payloads: IcsNotePayload[]; close: () => void }) {
  const [progress, setProgress] = useState<number | null>(null);
  const importButton = useRef<HTMLButtonElement | null>(null);
  const count = payloads.length;
  const listed = payloads.slice(0, LISTED_PATHS);
  const run = async () => {
    setProgress(0);
    try {
      await importIcsNotes(ctx, payloads, setProgress);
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
      <p className="crpl-import__summary">{importSummary(fileName, count)}</p>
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
  let payloads: IcsNotePayload[];
  try {
    payloads = icsToNotes(text, { folder: EVENTS_FOLDER, exists: existsIgnoringCase(ctx.vault) });
  } catch (error) {
    ctx.notices.show(`"${fileName}" is not a readable calendar file: ${messageOf(error)}`, { kind: "error" });
    return;
  }
  showPlannerOverlay((close) => <ImportDialog ctx={ctx} fileName={fileName} payloads={payloads} close={close} />);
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
