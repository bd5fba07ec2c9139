import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { hostBridge } from "./bridge/hostBridge";
import "./main.css";

// A first view: proves the page talks to the host. The board views replace it.
function Root() {
  const [host, setHost] = useState<string>(hostBridge.available ? "…" : "no host");
  useEffect(() => {
    if (!hostBridge.available) return;
    hostBridge.invoke<string>("cmd_get_hostname").then(setHost, () => setHost("Kestro"));
  }, []);
  return (
    <main class="first-view">
      <h1>Kestro</h1>
      <p data-testid="host-name">{host}</p>
    </main>
  );
}

render(<Root />, document.getElementById("app")!);
