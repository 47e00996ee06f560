import {
  compareNatural,
  createFromTemplate,
  DATABASE_TEMPLATES,
  errorMessage,
  TEMPLATE_CATEGORIES,
  type SessionContext,
  type TemplateBundle,
} from "@corvane/core";
import { Button, EmptyState, Icon, Modal, Select, cx, isIconName } from "@corvane/ui";
import { useState, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { openDatabase } from "./databaseCommands";
import { closeGallery, galleryState, setDetachedMount, subscribeGallery } from "./templateGalleryState";

const CALENDAR_MARKS = new Set([4, 9, 10, 16, 18, 23, 25]);
const PREVIEW_DAYS = 28;
const BOARD_CARDS = [3, 2, 1];

function columnTitle(key: string): string {
  const spaced = key.replace(/[-_]+/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** The miniature of a bundle's first view on its card. */
function Preview({ bundle }: { bundle: TemplateBundle }) {
  const kind = bundle.preview.kind;
  if (kind === "board") {
    return (
      <div className="crtg-preview crtg-preview--board" aria-hidden="true">
        {BOARD_CARDS.map((count, column) => (
          <div key={column} className="crtg-preview__col">
            {Array.from({ length: count }, (_, index) => (
              <span key={index} className="crtg-preview__card" />
            ))}
          </div>
        ))}
      </div>
    );
  }
  if (kind === "gallery") {
    return (
      <div className="crtg-preview crtg-preview--gallery" aria-hidden="true">
        {[0, 1, 2].map((index) => (
          <div key={index} className="crtg-preview__tile">
            <span className="crtg-preview__cover" />
            <span className="crtg-preview__line" />
          </div>
        ))}
      </div>
    );
  }
  if (kind === "calendar") {
    return (
      <div className="crtg-preview crtg-preview--calendar" aria-hidden="true">
        {Array.from({ length: PREVIEW_DAYS }, (_, index) => (
          <span key={index} className={cx("crtg-preview__day", CALENDAR_MARKS.has(index + 1) && "is-marked")} />
        ))}
      </div>
    );
  }
  if (kind === "list") {
    return (
      <div className="crtg-preview crtg-preview--list" aria-hidden="true">
        {[0, 1, 2, 3].map((index) => (
          <span key={index} className="crtg-preview__line" />
        ))}
      </div>
    );
  }
  return (
    <div className="crtg-preview crtg-preview--table" aria-hidden="true">
      <div className="crtg-preview__row crtg-preview__head">
        {bundle.preview.columns.slice(0, 4).map((key) => (
          <span key={key}>{columnTitle(key)}</span>
        ))}
      </div>
      {[0, 1, 2].map((index) => (
        <div key={index} className="crtg-preview__row">
          {bundle.preview.columns.slice(0, 4).map((key) => (
            <span key={key} />
          ))}
        </div>
      ))}
    </div>
  );
}

function BundleIcon({ name }: { name: string }) {
  return <Icon name={isIconName(name) ? name : "database"} size={18} />;
}

/** The template gallery dialog: pick a bundle, then the folder to add it to. */
export function TemplateGallery({ ctx }: { ctx: SessionContext }) {
  const [category, setCategory] = useState<string>("all");
  const [chosen, setChosen] = useState<TemplateBundle | null>(null);
  const [folder, setFolder] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => {
    if (!busy) closeGallery();
  };
  if (chosen === null) {
    const bundles = DATABASE_TEMPLATES.filter((bundle) => category === "all" || bundle.category === category);
    return (
      <Modal open onClose={close} size="xl" className="crtg" title="Template gallery" description="Ready-made databases and notes. Everything is plain Markdown in your vault.">
        <div className="crtg-cats" role="radiogroup" aria-label="Category">
          {TEMPLATE_CATEGORIES.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="radio"
              aria-checked={category === entry.id}
              tabIndex={category === entry.id ? 0 : -1}
              className={cx("crtg-cat", category === entry.id && "is-active")}
              onClick={() => setCategory(entry.id)}
              onKeyDown={(event) => {
                const index = TEMPLATE_CATEGORIES.findIndex((candidate) => candidate.id === category);
                const step = event.key === "ArrowRight" || event.key === "ArrowDown" ? 1 : event.key === "ArrowLeft" || event.key === "ArrowUp" ? -1 : 0;
                if (step === 0) return;
                event.preventDefault();
                const next = TEMPLATE_CATEGORIES[(index + step + TEMPLATE_CATEGORIES.length) % TEMPLATE_CATEGORIES.length];
                setCategory(next.id);
                (event.currentTarget.parentElement?.querySelector(`[data-id="${next.id}"]`) as HTMLElement | null)?.focus();
              }}
              data-id={entry.id}
            >
              {entry.label}
            </button>
          ))}
        </div>
        {bundles.length === 0 ? (
          <EmptyState icon="template" title="No templates in this category" description="Pick another category to see more." />
        ) : (
          <ul className="crtg-grid" aria-label="Templates">
            {bundles.map((bundle) => (
              <li key={bundle.id} className="crtg-card">
                <Preview bundle={bundle} />
                <div className="crtg-card__head">
                  <BundleIcon name={bundle.icon} />
                  <span className="crtg-card__name">{bundle.name}</span>
                  <span className="crtg-card__cat">{TEMPLATE_CATEGORIES.find((entry) => entry.id === bundle.category)?.label}</span>
                </div>
                <p className="crtg-card__desc">{bundle.description}</p>
                <Button size="sm" aria-label={`Use the ${bundle.name} template`} onClick={() => setChosen(bundle)}>
                  Use template
                </Button>
              </li>
            ))}
          </ul>
        )}
      </Modal>
    );
  }
  const folders = ctx.vault
    .allFolders()
    .filter((path) => path !== "" && !path.split("/").some((segment) => segment.startsWith(".")))
    .sort(compareNatural);
  const add = async () => {
    setBusy(true);
    setError(null);
    try {
      const result = await createFromTemplate(ctx.vault, chosen.id, folder);
      openDatabase(ctx, result.entry);
      const count = result.created.length;
      ctx.notices.show(`Added "${chosen.name}" (${count} ${count === 1 ? "note" : "notes"}) to ${folder === "" ? "the vault root" : folder}`, { kind: "success" });
      setBusy(false);
      closeGallery();
    } catch (failure) {
      const message = errorMessage(failure);
      setError(message);
      setBusy(false);
      ctx.notices.show(`Could not add "${chosen.name}": ${message}`, { kind: "error" });
    }
  };
  return (
    <Modal
      open
      onClose={close}
      size="md"
      className="crtg"
      title={`Use “${chosen.name}”`}
      description="The template's notes go into a new folder inside the folder you choose. Nothing that already exists is changed."
      footer={
        <>
          <Button disabled={busy} onClick={() => setChosen(null)}>
            Back
          </Button>
          <Button variant="primary" loading={busy} onClick={() => void add()}>
            Add to vault
          </Button>
        </>
      }
    >
      <div className="crtg-chosen">
        <BundleIcon name={chosen.icon} />
        <div>
          <div className="crtg-card__name">{chosen.name}</div>
          <p className="crtg-card__desc">{chosen.description}</p>
        </div>
      </div>
      <label className="crtg-folder">
        <span className="cr-label">Folder</span>
        <Select
          aria-label="Folder"
          fullWidth
          value={folder}
          options={[{ value: "", label: "Vault root" }, ...folders.map((path) => ({ value: path, label: path }))]}
          onChange={setFolder}
        />
      </label>
      <p className="crtg-hint">{`Creates ${folder === "" ? chosen.name : `${folder}/${chosen.name}`} (with a number added if that name is taken).`}</p>
      {error !== null ? (
        <p className="crtg-error" role="alert">
          <Icon name="error" size={14} /> {error}
        </p>
      ) : null}
    </Modal>
  );
}

/** Renders the gallery while it is open; mounted inside the application (or detached). */
export function TemplateGalleryHost() {
  const state = useSyncExternalStore(subscribeGallery, galleryState);
  return state.ctx === null ? null : <TemplateGallery key="gallery" ctx={state.ctx} />;
}

// Without a host inside the application the gallery renders into its own element at the end of the body.
setDetachedMount(() => {
  const element = document.createElement("div");
  element.dataset.corvaneTemplateGallery = "";
  document.body.appendChild(element);
  const root = createRoot(element);
  root.render(<TemplateGalleryHost />);
  return () => {
    root.unmount();
    element.remove();
  };
});
