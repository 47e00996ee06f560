import { baseName, joinVaultPath, parentPath, sanitizeFileName, stemName, toVaultError } from "@corvane/shared-types";
import { Button } from "@corvane/ui";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { FORBIDDEN_NAME_NOTICE, hasForbiddenCharacter, renameConfirmation, type RenameConfirmation } from "./noteRename";

/** What renaming needs of the vault and the session. */
export interface TitleRenameContext {
  readonly vault: {
    previewRename(from: string, to: string): Promise<{ updates: readonly { file: string; changes: readonly { before: string; after: string }[] }[] }>;
    rename(from: string, to: string, options: { updateLinks: boolean }): Promise<unknown>;
  };
  readonly notices: { show(message: string, options?: { kind?: "info" | "success" | "warning" | "error" }): unknown };
}

/** Props of `NoteTitleInput`. */
export interface NoteTitleInputProps {
  readonly path: string;
  readonly ctx: TitleRenameContext;
  /** Saves the note before it moves. */
  readonly flush: () => Promise<void>;
}

interface PendingRename {
  readonly target: string;
  readonly confirmation: RenameConfirmation;
}

/** The title field: the note's file name, which renames the file (and updates links) when committed. */
export function NoteTitleInput({ path, ctx, flush }: NoteTitleInputProps) {
  const name = stemName(path);
  const [text, setText] = useState(name);
  const [pending, setPending] = useState<PendingRename | null>(null);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const confirmButton = useRef<HTMLButtonElement>(null);
  const skipBlur = useRef(false);

  useEffect(() => setText(name), [name]);
  useEffect(() => {
    if (pending !== null) confirmButton.current?.focus();
  }, [pending]);

  const restore = () => {
    setText(name);
    setPending(null);
  };

  const fail = (error: unknown) => {
    ctx.notices.show(toVaultError(error).message, { kind: "error" });
    restore();
  };

  const rename = async (target: string) => {
    setBusy(true);
    try {
      await flush();
      await ctx.vault.rename(path, target, { updateLinks: true });
      setPending(null);
    } catch (error) {
      fail(error);
    } finally {
      setBusy(false);
    }
  };

  const commit = async () => {
    if (busy || pending !== null) return;
    const wanted = text.trim();
    if (wanted === "" || wanted === name) {
      restore();
      return;
    }
    if (hasForbiddenCharacter(wanted)) {
      ctx.notices.show(FORBIDDEN_NAME_NOTICE, { kind: "error" });
      restore();
      return;
    }
    const extension = baseName(path).slice(name.length + 1);
    const cleaned = sanitizeFileName(wanted, name);
    const target = joinVaultPath(parentPath(path), extension === "" ? cleaned : `${cleaned}.${extension}`);
    if (target === path) {
      restore();
      return;
    }
    try {
      const preview = await ctx.vault.previewRename(path, target);
      const confirmation = renameConfirmation(cleaned, preview);
      if (confirmation.linkCount === 0) await rename(target);
      else setPending({ target, confirmation });
    } catch (error) {
      fail(error);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      input.current?.blur();
    } else if (event.key === "Escape") {
      event.preventDefault();
      skipBlur.current = true;
      restore();
      input.current?.blur();
    }
  };

  const cancel = () => {
    restore();
    input.current?.focus();
  };

  return (
    <div className="cr-title">
      <input
        ref={input}
        className="cr-title-input"
        aria-label="Note title (renames the file)"
        placeholder={name}
        value={text}
        disabled={busy}
        spellCheck={false}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
        onBlur={() => {
          if (skipBlur.current) {
            skipBlur.current = false;
            return;
          }
          void commit();
        }}
      />
      {pending !== null ? (
        <div className="cr-title-confirm" role="alertdialog" aria-label="Confirm rename" onKeyDown={(event) => event.key === "Escape" && cancel()}>
          <p>{pending.confirmation.message}</p>
          <ul className="cr-title-updates">
            {pending.confirmation.listed.map((entry) => (
              <li key={entry.file}>
                <span className="cr-title-file">{entry.file}</span> <code>{entry.before}</code> → <code>{entry.after}</code>
              </li>
            ))}
            {pending.confirmation.more !== null ? <li>{pending.confirmation.more}</li> : null}
          </ul>
          <div className="cr-title-actions">
            <Button ref={confirmButton} size="sm" variant="primary" loading={busy} onClick={() => void rename(pending.target)}>
              Rename and update links
            </Button>
            <Button size="sm" onClick={cancel}>
              Cancel
            </Button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
