import type { SessionContext } from "@corvane/core";
import { extName } from "@corvane/shared-types";
import { Button, Listbox, Modal, SearchField, TextField, type IconName, type ListboxHandle, type ListboxItem } from "@corvane/ui";
import { useMemo, useRef, useState } from "react";
import { normalizeCanvasLink } from "./linkCards";

const PICKER_LIMIT = 80;
const LINK_PLACEHOLDER = "https://example.com/article";

function iconFor(path: string): IconName {
  const extension = extName(path);
  if (extension === "md") return "file-text";
  if (extension === "canvas") return "canvas";
  return "file";
}

/** The dialog that adds a vault note or file as a card. */
export function FilePickerDialog({ open, app, canvasPath, onClose, onPick }: {
  open: boolean;
  app: SessionContext;
  canvasPath: string;
  onClose: () => void;
  onPick: (path: string) => void;
}) {
  const [query, setQuery] = useState("");
  const list = useRef<ListboxHandle | null>(null);
  const items = useMemo<(ListboxItem & { path: string })[]>(() => {
    if (!open) return [];
    const recents = app.workspace.getState().recentFiles;
    return app.vault.quickSwitch(query, { limit: PICKER_LIMIT + 1, recents, includeAttachments: true })
      .filter((suggestion) => suggestion.kind !== "create" && suggestion.path !== canvasPath)
      .slice(0, PICKER_LIMIT)
      .map((suggestion, index) => ({
        id: `${index}:${suggestion.path}`,
        path: suggestion.path,
        label: suggestion.title,
        secondary: suggestion.detail ?? suggestion.path,
        icon: iconFor(suggestion.path),
        highlight: suggestion.matchRanges,
      }));
  }, [open, app, query, canvasPath]);
  const close = () => {
    setQuery("");
    onClose();
  };
  return (
    <Modal
      open={open}
      onClose={close}
      title="Add a note or file"
      description="The card shows the file; double-click it later to open it."
      bodyClassName="cv-picker"
      data-cv-ui=""
    >
      <SearchField
        value={query}
        onValueChange={setQuery}
        placeholder="Search notes, images, PDFs..."
        aria-label="Search files"
        autoFocus
        onKeyDown={(event) => {
          if (list.current?.handleKeyDown(event)) event.preventDefault();
        }}
      />
      <Listbox
        ref={list}
        items={items}
        aria-label="Files"
        maxHeight={360}
        emptyMessage="No matching files"
        onSelect={(item) => {
          setQuery("");
          onPick(item.path);
        }}
      />
    </Modal>
  );
}

/** The dialog that adds a link card. */
export function LinkDialog({ open, onClose, onAdd }: { open: boolean; onClose: () => void; onAdd: (url: string) => void }) {
  const [text, setText] = useState("");
  const normalized = normalizeCanvasLink(text);
  const close = () => {
    setText("");
    onClose();
  };
  const add = () => {
    if (normalized === null) return;
    setText("");
    onAdd(normalized);
  };
  return (
    <Modal
      open={open}
      onClose={close}
      title="Add a link card"
      description="Link cards show the address and open it in your browser. Web pages are never embedded."
      data-cv-ui=""
      footer={
        <>
          <Button onClick={close}>Cancel</Button>
          <Button variant="primary" disabled={normalized === null} onClick={add}>Add link</Button>
        </>
      }
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <TextField
          label="Web address"
          type="url"
          inputMode="url"
          spellCheck={false}
          autoFocus
          placeholder={LINK_PLACEHOLDER}
          value={text}
          onChange={(event) => setText(event.target.value)}
          error={text.trim() !== "" && normalized === null ? "Only https and mailto links are supported." : undefined}
        />
      </form>
    </Modal>
  );
}
