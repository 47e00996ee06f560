import { noteIcon, setNoteIcon, type SessionContext } from "@corvane/core";
import { Modal } from "@corvane/ui";
import { showPlannerOverlay } from "../../planner/plannerOverlay";
import { EmojiPicker } from "./EmojiPicker";
import "./iconPicker.css";

/** Opens the icon picker of an indexed note; does nothing for a path that is not one. */
export function openIconPicker(ctx: Pick<SessionContext, "vault" | "notices">, path: string): void {
  const note = ctx.vault.getNote(path);
  if (!note) return;
  const current = noteIcon(note.frontmatter);
  const title = note.title || path;
  showPlannerOverlay((close) => (
    <Modal open onClose={close} title={`Icon for ${title}`} size="sm" className="crpl-emoji-modal">
      <EmojiPicker
        value={current}
        onPick={(emoji) => {
          close();
          void setNoteIcon(ctx, path, emoji);
        }}
        onRemove={() => {
          close();
          void setNoteIcon(ctx, path, null);
        }}
      />
    </Modal>
  ));
}
