import { fromEvent } from "file-selector";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useDropzone, type DropEvent, type FileRejection } from "react-dropzone";
import {
  Outlet,
  useFetcher,
  useLocation,
  useMatches,
  useNavigate,
  useNavigation,
  useParams,
  useRevalidator,
  useRouteLoaderData,
} from "react-router";
import { toast, Toaster } from "@/components/ui/toast";
import { ChevronRight, PanelLeft, ShieldQuestion } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Separator } from "@/components/ui/separator";
import { SkipLink } from "@/components/ui/skip-link";
import { TooltipProvider } from "@/components/ui/tooltip";
import { App, EventsOn } from "@/lib/bridge";
import { forgetDriverData, type DriverData, type ImportActionResult, type RootData } from "@/lib/data";
import { dropEntries, filesFromEntries } from "@/lib/dropped-files";
import { summaryTitle } from "@/lib/import-batch";
import { acceptsFile, CARD_EXTENSIONS, isIgnoredFile } from "@/lib/format";
import { useLater, usePainted } from "@/lib/later";
import type { DriverSummary } from "@/lib/types";
import { cn } from "@/lib/utils";
import { breadcrumbs } from "./breadcrumbs";
import { LayoutContext } from "./context";
import { importNotice, type Notice } from "./import-outcome";
import { OpenedFilePrompt } from "./OpenedFilePrompt";
import { Sidebar } from "./Sidebar";
import { useImportBatch } from "./use-import-batch";
import { readSidebarCookie, writeSidebarCookie } from "./sidebar-state";

// The sidebar and the trail draw without the drivers until they are here.
const NO_DRIVERS: DriverSummary[] = [];

const MOBILE_QUERY = "(max-width: 767px)";

function useIsMobile(): boolean {
  const [mobile, setMobile] = useState(() => window.matchMedia(MOBILE_QUERY).matches);
  useEffect(() => {
    const mq = window.matchMedia(MOBILE_QUERY);
    const onChange = () => setMobile(mq.matches);
    mq.addEventListener("change", onChange);
    return () => mq.removeEventListener("change", onChange);
  }, []);
  return mobile;
}

// How many files each drop or pick left out, for its summary.
const skippedIn = new WeakMap<object, number>();

/** Files of a drop (folders walked) or a pick, without those skipped (see dropped-files). */
async function droppedFiles(event: Parameters<typeof fromEvent>[0]): Promise<(File | DataTransferItem)[]> {
  const entries = (event as { type?: string }).type === "drop" ? dropEntries((event as DragEvent).dataTransfer) : undefined;
  if (entries) {
    const { files, skipped } = await filesFromEntries(entries);
    skippedIn.set(event, skipped);
    return files;
  }
  const files = await fromEvent(event);
  const kept = files.filter((f) => !(f instanceof File) || !isIgnoredFile(f.name));
  skippedIn.set(event, files.length - kept.length);
  return kept;
}

// One object for every render: the drop zone works its file types out again whenever it changes.
const ACCEPT = { "application/octet-stream": CARD_EXTENSIONS };

function acceptValidator(file: File) {
  return acceptsFile(file) ? null : { code: "file-invalid-type", message: "Not a .ddd file" };
}

/** The driver whose page is open, as its page's data has it: named before the list of drivers is here. */
function useOpenDriver(): DriverSummary | undefined {
  const data = useMatches()
    .map((m) => m.loaderData as Partial<DriverData> | undefined)
    .reverse()
    .find((d) => d?.profile && d.cardNumber);
  const profile = data?.profile;
  const cardNumber = data?.cardNumber;
  return useMemo(() => (profile && cardNumber ? { ...profile, cardNumber } : undefined), [profile, cardNumber]);
}

export default function Layout() {
  const root = useRouteLoaderData("layout") as RootData;
  // Every driver is asked for once the page is drawn; until then the
  // sidebar lists the first of them when the drivers list has read those.
  const drivers = useLater(root.drivers, root.drivers.value === undefined) ?? root.recent?.drivers ?? NO_DRIVERS;
  const openDriver = useOpenDriver();
  const params = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const navigation = useNavigation();
  const revalidator = useRevalidator();
  const fetcher = useFetcher<ImportActionResult>({ key: "import" });
  const mobile = useIsMobile();

  const [open, setOpenState] = useState(() => readSidebarCookie(document.cookie));
  const [mobileOpen, setMobileOpen] = useState(false);
  // What was read for a driver's pages is kept only while they are open.
  useEffect(() => {
    if (params.cardNumber === undefined) forgetDriverData();
  }, [params.cardNumber]);
  // A link followed in the slide-over panel closes it.
  useEffect(() => setMobileOpen(false), [location.pathname]);
  const setOpen = useCallback((v: boolean) => {
    setOpenState(v);
    writeSidebarCookie(v);
  }, []);
  const toggleSidebar = useCallback(() => {
    if (window.matchMedia(MOBILE_QUERY).matches) setMobileOpen((v) => !v);
    else setOpen(!open);
  }, [open, setOpen]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key.toLowerCase() === "b" && (e.metaKey || e.ctrlKey) && !e.altKey && !e.shiftKey) {
        e.preventDefault();
        toggleSidebar();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggleSidebar]);

  // Files the desktop asked us to open, waiting for the user's decision.
  // Asked for once the page is drawn: the calls would hold its first frame back.
  const [queue, setQueue] = useState<string[]>([]);
  const painted = usePainted();
  useEffect(() => {
    if (!painted) return;
    let live = true;
    App.PendingFileOpens().then(
      (paths) => {
        if (live && paths && paths.length > 0) setQueue((q) => [...q, ...paths]);
      },
      () => {},
    );
    const off = EventsOn("file-opened", (arg: unknown) => {
      if (!Array.isArray(arg)) return;
      const paths = arg.filter((p): p is string => typeof p === "string" && p !== "");
      if (paths.length > 0) setQueue((q) => [...q, ...paths]);
    });
    return () => {
      live = false;
      off();
    };
  }, [painted]);

  const submitFile = useCallback(
    (file: File) => {
      const form = new FormData();
      form.set("file", file, file.name);
      void fetcher.submit(form, { method: "post", action: "/import", encType: "multipart/form-data" });
    },
    [fetcher],
  );

  const batch = useImportBatch();
  const onDrop = useCallback(
    (accepted: File[], rejected: FileRejection[], event: DropEvent | null) => {
      const skipped = (event && skippedIn.get(event)) ?? 0;
      // Several files import one after another; files the drop zone refuses fail in the summary.
      if (accepted.length + rejected.length > 1) {
        batch.start(
          [
            ...accepted.map((file) => ({ name: file.name, file })),
            ...rejected.map((r) => ({ name: r.file.name, file: r.file, rejected: "Not a .ddd file" })),
          ],
          skipped,
        );
        return;
      }
      // A drop of nothing but other files says what it left out.
      if (accepted.length + rejected.length === 0) {
        if (skipped > 0) toast(summaryTitle({ total: 0, imported: 0, alreadyImported: 0, failures: [], skipped }));
        return;
      }
      if (rejected.length > 0) {
        toast.error("Not a .ddd file", { description: rejected.map((r) => r.file.name).join(", ") });
        return;
      }
      const first = accepted[0];
      if (first) submitFile(first);
    },
    [submitFile, batch.start],
  );

  const { getRootProps, getInputProps, isDragActive, open: openFilePicker } = useDropzone({
    onDrop,
    multiple: true,
    noClick: true,
    noKeyboard: true,
    validator: acceptValidator,
    accept: ACCEPT,
    getFilesFromEvent: droppedFiles,
    useFsAccessApi: false,
  });

  // Report the import once its request comes back to idle.
  const lastData = useRef<ImportActionResult | undefined>(undefined);
  useEffect(() => {
    if (fetcher.state !== "idle" || fetcher.data === undefined || fetcher.data === lastData.current) return;
    lastData.current = fetcher.data;
    const n = importNotice(fetcher.data);
    if (n.kind === "error") toast.error(n.title, { description: n.description });
    else if (n.kind === "success") toast.success(n.title, { description: n.description });
    else if (n.kind === "warning") toast.warning(n.title, { description: <ImportDetails notice={n} />, duration: 15000 });
    // A file that is not authentic: red when altered, neutral when it cannot be checked; it stays until closed.
    else if (n.kind === "danger") toast.error(n.title, { description: <ImportDetails notice={n} />, duration: Infinity });
    else if (n.kind === "caution") {
      toast(n.title, { description: <ImportDetails notice={n} />, icon: <ShieldQuestion className="size-4" />, duration: 15000 });
    } else toast(n.title, { description: n.description });
    if (n.kind !== "error" && n.open) navigate(`/driver/${encodeURIComponent(n.open)}`);
  }, [fetcher.state, fetcher.data, navigate]);

  const importing = fetcher.state !== "idle" || batch.running;
  const busy = importing || navigation.state !== "idle" || revalidator.state !== "idle";
  const crumbs = useMemo(
    () => breadcrumbs(location.pathname, params, openDriver ? [openDriver] : drivers),
    [location.pathname, params, drivers, openDriver],
  );
  const layout = useMemo(() => ({ openFilePicker, importing }), [openFilePicker, importing]);

  const confirmPrompt = () => {
    const path = queue[0];
    if (path === undefined) return;
    setQueue((q) => q.slice(1));
    void fetcher.submit({ path }, { method: "post", action: "/import-from-path" });
  };

  return (
    <LayoutContext.Provider value={layout}>
      <TooltipProvider delayDuration={200}>
        <SkipLink target="content" />
        <div {...getRootProps({ className: "flex min-h-full w-full outline-none" })}>
          <input {...getInputProps()} data-testid="file-input" />
          <Sidebar
            drivers={drivers}
            openDriver={openDriver}
            cardNumber={params.cardNumber}
            pathname={location.pathname}
            collapsed={!open}
            mobile={mobile}
            mobileOpen={mobileOpen}
            onMobileOpenChange={setMobileOpen}
            onToggle={toggleSidebar}
          />
          <main className="flex min-w-0 flex-1 flex-col">
            <header className="no-print sticky top-0 z-30 flex h-14 shrink-0 items-center gap-2 border-b bg-background/95 px-4 backdrop-blur">
              <Button variant="ghost" size="icon-sm" onClick={toggleSidebar} className="-ml-1">
                <PanelLeft />
                <span className="sr-only">Toggle Sidebar</span>
              </Button>
              <Separator orientation="vertical" className="mr-2 data-[orientation=vertical]:h-4" />
              <nav aria-label="breadcrumb" className="min-w-0">
                <ol className="flex min-w-0 items-center gap-1.5 text-sm text-muted-foreground">
                  {crumbs.map((c, i) => {
                    const last = i === crumbs.length - 1;
                    return (
                      <li key={i} className="flex min-w-0 items-center gap-1.5">
                        {i > 0 && <ChevronRight className="size-3.5 shrink-0" aria-hidden />}
                        {last || !c.to ? (
                          <span
                            aria-current={last ? "page" : undefined}
                            className={cn("truncate", last && "max-w-[40ch] font-medium text-foreground")}
                          >
                            {c.label}
                          </span>
                        ) : (
                          <a
                            href={`#${c.to}`}
                            onClick={(e) => {
                              e.preventDefault();
                              navigate(c.to!);
                            }}
                            className="truncate transition-colors hover:text-foreground"
                          >
                            {c.label}
                          </a>
                        )}
                      </li>
                    );
                  })}
                </ol>
              </nav>
              {busy && (
                <div
                  className="absolute inset-x-0 bottom-0 h-0.5 overflow-hidden"
                  role="progressbar"
                  aria-label="Loading"
                  data-testid="loading-bar"
                >
                  <div className="loading-bar h-full w-1/3 bg-primary" />
                </div>
              )}
            </header>
            <div id="content" tabIndex={-1} className="flex-1 outline-none">
              <Outlet />
            </div>
          </main>
          {isDragActive && (
            <div className="pointer-events-none fixed inset-0 z-[60] flex items-center justify-center bg-background/70 backdrop-blur-sm">
              <div className="rounded-xl border-2 border-dashed border-primary bg-card px-10 py-8 text-center shadow-xl">
                <div className="font-heading text-lg font-semibold">Drop the .ddd file to import</div>
                <div className="mt-1 text-sm text-muted-foreground">Release to add it to the database</div>
              </div>
            </div>
          )}
        </div>
        <OpenedFilePrompt
          path={queue[0]}
          onCancel={() => setQueue((q) => q.slice(1))}
          onImport={confirmPrompt}
        />
        <Toaster position="bottom-right" theme="dark" richColors closeButton toastOptions={{ classNames: { title: "font-semibold" } }} />
      </TooltipProvider>
    </LayoutContext.Provider>
  );
}

/** A notice's description with its detail lines listed under it. */
function ImportDetails({ notice }: { notice: Notice }) {
  const details = notice.kind === "error" ? [] : (notice.details ?? []);
  return (
    <div data-slot="import-details">
      <p>{notice.description}</p>
      {details.length > 0 && (
        <ul className="mt-1 list-disc space-y-0.5 pl-4 font-mono text-xs break-words">
          {details.map((d, i) => (
            <li key={i}>{d}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
