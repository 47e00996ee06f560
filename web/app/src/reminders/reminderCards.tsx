import { useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { Button, Icon, IconButton } from "@corvane/ui";
import "./reminders.css";

/** One card: a key (a card with the key of a shown one replaces it), the texts and the buttons it offers. */
export interface ReminderCard {
  readonly key: string;
  readonly title: string;
  readonly body: string;
  /** Shows "Open" when given. */
  readonly onOpen?: () => void;
  /** Shows "Snooze 10 min" when given. */
  readonly onSnooze?: () => void;
}

/** The cards of the window, as the reminders show them. */
export interface ReminderCardsUi {
  show(card: ReminderCard): void;
  dismiss(key: string): void;
  cards(): readonly ReminderCard[];
  /** Removes the host and its cards. */
  unmount(): void;
}

/** How many cards stay at once: the newest five. */
export const MAX_REMINDER_CARDS = 5;

/** A list of cards with listeners, kept outside React so the service can change it from anywhere. */
function createCardList() {
  let cards: readonly ReminderCard[] = [];
  const listeners = new Set<() => void>();
  const set = (next: readonly ReminderCard[]) => {
    cards = next;
    for (const listener of [...listeners]) listener();
  };
  return {
    get: () => cards,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    show(card: ReminderCard) {
      const others = cards.filter((shown) => shown.key !== card.key);
      set([...others, card].slice(-MAX_REMINDER_CARDS));
    },
    dismiss(key: string) {
      if (cards.some((card) => card.key === key)) set(cards.filter((card) => card.key !== key));
    },
  };
}

type CardList = ReturnType<typeof createCardList>;

function CardView({ card, list }: { card: ReminderCard; list: CardList }) {
  // A button dismisses its card before it acts, so a failing action never leaves it behind.
  const act = (action?: () => void) => () => {
    list.dismiss(card.key);
    action?.();
  };
  return (
    <div className="crpl-reminder" role="alert" data-key={card.key}>
      <Icon name="bell" size={18} className="crpl-reminder__icon" />
      <div className="crpl-reminder__text">
        <strong className="crpl-reminder__title">{card.title}</strong>
        {card.body !== "" && <div className="crpl-reminder__body">{card.body}</div>}
        {(card.onOpen || card.onSnooze) && (
          <div className="crpl-reminder__actions">
            {card.onOpen && (
              <Button size="sm" variant="primary" onClick={act(card.onOpen)}>
                Open
              </Button>
            )}
            {card.onSnooze && (
              <Button size="sm" variant="secondary" onClick={act(card.onSnooze)}>
                Snooze 10 min
              </Button>
            )}
          </div>
        )}
      </div>
      <IconButton icon="x" size="sm" aria-label="Dismiss reminder" tooltip={false} className="crpl-reminder__dismiss" onClick={act()} />
    </div>
  );
}

function ReminderCardStack({ list }: { list: CardList }) {
  const cards = useSyncExternalStore(list.subscribe, list.get, list.get);
  return (
    <>
      {cards.map((card) => (
        <CardView key={card.key} card={card} list={list} />
      ))}
    </>
  );
}

/** Mounts the cards' host at the top of the window, below the title bar. */
export function mountReminderCards(parent: HTMLElement = document.body): ReminderCardsUi {
  const host = document.createElement("section");
  host.className = "crpl-reminders";
  host.dataset.corvaneReminders = "";
  host.setAttribute("aria-label", "Reminders");
  parent.appendChild(host);
  const list = createCardList();
  const root = createRoot(host);
  root.render(<ReminderCardStack list={list} />);
  let mounted = true;
  return {
    show: (card) => {
      if (mounted) list.show(card);
    },
    dismiss: (key) => list.dismiss(key),
    cards: () => list.get(),
    unmount() {
      if (!mounted) return;
      mounted = false;
      root.unmount();
      host.remove();
    },
  };
}
