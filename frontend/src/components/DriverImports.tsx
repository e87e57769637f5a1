import { useEffect, useState } from "react";
import { ShieldAlert, ShieldQuestion } from "lucide-react";
import { ImportVerdictBadge } from "@/components/ImportVerdictBadge";
import { App } from "@/lib/bridge";
import { splitUnauthentic, type UnauthenticSplit } from "@/lib/authenticity";
import type { DriverSummary, ImportInfo } from "@/lib/types";
import { cn } from "@/lib/utils";

/** Loads a driver's imports, latest first; null until they arrive. */
export function useDriverImports(cardNumber: string): ImportInfo[] | null {
  const [imports, setImports] = useState<ImportInfo[] | null>(null);
  useEffect(() => {
    let live = true;
    App.ListImports(cardNumber)
      .then((list) => live && setImports(list ?? []))
      .catch(() => live && setImports([]));
    return () => {
      live = false;
    };
  }, [cardNumber]);
  return imports;
}

/** Every import of a driver with the verdict of its file's signatures. */
export function DriverImports({ imports }: { imports: readonly ImportInfo[] }) {
  if (imports.length === 0) return null;
  return (
    <ul data-slot="driver-imports" aria-label="Imports" className="divide-y border-t text-sm">
      {imports.map((i) => (
        <li key={i.id} className="flex items-center justify-between gap-3 px-4 py-2">
          <div className="min-w-0">
            <div className="truncate font-mono text-xs" title={i.filename}>
              {i.filename}
            </div>
            <div className="text-xs text-muted-foreground">{i.importedAt.slice(0, 10)}</div>
          </div>
          <ImportVerdictBadge verdict={i.authenticity} />
        </li>
      ))}
    </ul>
  );
}

// A driver's imports as the drivers list asked for them, by what the list says
// of the driver: another import changes the key and asks again.
const askedImports = new Map<string, Promise<ImportInfo[]>>();

function importsOf(d: DriverSummary): Promise<ImportInfo[]> {
  const key = `${d.cardNumber}\n${d.importCount}\n${d.unauthenticImports ?? 0}\n${d.lastSeenAt}`;
  let asked = askedImports.get(key);
  if (!asked) {
    asked = App.ListImports(d.cardNumber).then((list) => list ?? []);
    // A failed call is asked again next time.
    asked.catch(() => askedImports.delete(key));
    askedImports.set(key, asked);
  }
  return asked;
}

function imports(count: number): string {
  return `${count} import${count === 1 ? "" : "s"}`;
}

/**
 * The drivers list's marks for a driver with imports that are not authentic:
 * red for altered ones (or as bad), neutral for those that cannot be checked.
 * The list counts them; which is which comes from the driver's imports, asked
 * for only for a driver with such a count.
 */
export function UnauthenticMark({ driver }: { driver: DriverSummary }) {
  const count = driver.unauthenticImports ?? 0;
  const [split, setSplit] = useState<UnauthenticSplit | null>(null);
  useEffect(() => {
    if (count === 0) return;
    let live = true;
    importsOf(driver).then(
      (list) => live && setSplit(splitUnauthentic(list)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [driver, count]);
  if (count === 0) return null;
  if (split === null || split.altered + split.unchecked === 0) {
    const text = `${imports(count)} not authentic`;
    return (
      <span data-slot="unauthentic-mark" data-kind="pending" title={text} className={markClass("text-muted-foreground")}>
        <ShieldQuestion className="size-3.5" aria-hidden />
        {text}
      </span>
    );
  }
  const title = split.details.join(" · ");
  return (
    <>
      {split.altered > 0 && (
        <span data-slot="unauthentic-mark" data-kind="altered" title={title} className={markClass("text-destructive")}>
          <ShieldAlert className="size-3.5" aria-hidden />
          {`${imports(split.altered)} altered`}
        </span>
      )}
      {split.unchecked > 0 && (
        <span data-slot="unauthentic-mark" data-kind="unchecked" title={title} className={markClass("text-muted-foreground")}>
          <ShieldQuestion className="size-3.5" aria-hidden />
          {`${imports(split.unchecked)} cannot be checked`}
        </span>
      )}
    </>
  );
}

// One line each, cut short rather than widening the drivers table.
function markClass(tone: string): string {
  return cn("block truncate text-xs [&>svg]:mr-1 [&>svg]:inline [&>svg]:align-[-3px]", tone);
}
