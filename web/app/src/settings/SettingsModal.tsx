import { uiStore } from "@corvane/core";
import { Icon, Modal, Spinner, cx, useBackHandler } from "@corvane/ui";
import { Suspense, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useUiState } from "../palette/useUiState";
import { useSession } from "../session/SessionProvider";
import { ViewErrorBoundary } from "../workspace/ViewErrorBoundary";
import { settingsPageFor, type SettingsSectionId } from "./settingsPages";
import { useVisibleSections } from "./useVisibleSections";
import "./settings.css";

/** The settings dialog, shown while the UI store's settings are open. */
export function SettingsModal() {
  const open = useUiState(uiStore, (state) => state.settings.open);
  if (!open) return null;
  return <OpenSettings />;
}

const PANEL_ID = "st-panel";
const tabId = (id: string) => `st-tab-${id}`;

function OpenSettings() {
  const { platform } = useSession();
  const requested = useUiState(uiStore, (state) => state.settings.section);
  const mobile = useUiState(uiStore, (state) => state.mobileLayout);
  const sections = useVisibleSections(platform.info.inShell);
  const [current, setCurrent] = useState<string | null>(() => requested ?? (mobile ? null : "general"));
  const tabRefs = useRef(new Map<string, HTMLButtonElement>());
  const close = () => uiStore.closeSettings();
  useBackHandler(true, close);

  // A new request while open (a shortcut's "Open settings" at another page) moves there.
  const lastRequest = useRef(requested);
  useEffect(() => {
    if (requested === lastRequest.current) return;
    lastRequest.current = requested;
    if (requested !== null) setCurrent(requested);
  }, [requested]);

  const shownId: SettingsSectionId | null =
    current === null ? null : (sections.find((section) => section.id === current)?.id ?? "general");
  const selectedId = sections.some((section) => section.id === current) ? current : null;
  const shown = sections.find((section) => section.id === shownId) ?? null;
  const pageShownAlone = mobile && shown !== null;

  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowDown" ? 1 : event.key === "ArrowUp" ? -1 : 0;
    if (step === 0 || sections.length === 0) return;
    event.preventDefault();
    const focusedId = (event.target as HTMLElement).id.replace(/^st-tab-/, "");
    const from = sections.findIndex((section) => section.id === focusedId);
    const next = sections[(from + step + sections.length) % sections.length]!;
    setCurrent(next.id);
    requestAnimationFrame(() => tabRefs.current.get(next.id)?.focus());
  };

  const tabStopId = selectedId ?? (mobile || sections.length === 0 ? "general" : sections[0]!.id);
  const list = (
    <nav className="st-nav" aria-label="Settings sections">
      <div role="tablist" aria-orientation="vertical" className="st-tabs" onKeyDown={onTabKey}>
        {sections.map((section) => {
          const selected = section.id === selectedId;
          return (
            <button
              key={section.id}
              ref={(node) => {
                if (node) tabRefs.current.set(section.id, node);
                else tabRefs.current.delete(section.id);
              }}
              id={tabId(section.id)}
              type="button"
              role="tab"
              aria-selected={selected}
              aria-controls={shown ? PANEL_ID : undefined}
              tabIndex={section.id === tabStopId ? 0 : -1}
              className={cx("st-tab", selected && "is-selected")}
              onClick={() => setCurrent(section.id)}
            >
              <Icon name={section.icon} size={16} />
              <span className="st-tab__label">{section.label}</span>
              {mobile ? <Icon name="chevron-right" size={14} className="st-tab__chevron" /> : null}
            </button>
          );
        })}
      </div>
    </nav>
  );

  const Page = shownId ? settingsPageFor(shownId)?.component : undefined;
  const panel = shown ? (
    <div id={PANEL_ID} role="tabpanel" aria-labelledby={tabId(shown.id)} className="st-panel" data-section={shown.id}>
      {mobile ? (
        <div className="st-crumbs">
          <button type="button" className="st-back" aria-label="Back to settings" onClick={() => setCurrent(null)}>
            <Icon name="chevron-left" size={16} />
          </button>
          <span className="st-crumbs__root">Settings</span>
        </div>
      ) : null}
      <ViewErrorBoundary inline label="This settings page" resetKey={shown.id}>
        <Suspense fallback={<Spinner label="Loading" className="st-loading" size={20} />}>{Page ? <Page /> : null}</Suspense>
      </ViewErrorBoundary>
    </div>
  ) : null;

  return (
    <Modal
      open
      onClose={close}
      title={pageShownAlone ? shown.label : "Settings"}
      size={mobile ? "full" : "xl"}
      presentation={mobile ? "sheet" : "dialog"}
      className="st-modal"
      bodyClassName="st-body"
      data-mobile={mobile ? "true" : undefined}
    >
      {mobile ? (pageShownAlone ? panel : list) : (
        <>
          {list}
          {panel}
        </>
      )}
    </Modal>
  );
}
