// The "Share Links" form of the Cloud Storage settings: downloads the share server script with its
// upload key, and tests and saves the address of the installed script.

import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Download, PlugZap } from 'lucide-react';
import { errorText, invoke } from '../../foundation/bridge';
import { emitZipShareVerified } from '../../foundation/pageEvents';
import { useTranslation } from '../../i18n/LanguageProvider';
import './share.css';

export function ShareLinksSettings() {
  const { tr } = useTranslation();
  const [url, setUrl] = useState('');
  const [key, setKey] = useState('');
  const [verified, setVerified] = useState(false);
  const [message, setMessage] = useState('');
  const [working, setWorking] = useState(false);
  const workingRef = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    invoke<string | null>('zip_share_status').then(
      (saved) => {
        if (!mounted.current || typeof saved !== 'string' || saved === '') return;
        setUrl(saved);
        setVerified(true);
      },
      (reason) => mounted.current && setMessage(errorText(reason)),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = async (action: () => Promise<void>) => {
    if (workingRef.current) return;
    workingRef.current = true;
    setWorking(true);
    try {
      await action();
    } catch (reason) {
      if (mounted.current) setMessage(errorText(reason));
    } finally {
      workingRef.current = false;
      if (mounted.current) setWorking(false);
    }
  };

  const download = () =>
    void run(async () => {
      setMessage('');
      const answer = await invoke<string | null>('save_zip_share_script');
      if (typeof answer !== 'string' || !mounted.current) return;
      setKey(answer);
      setVerified(false);
      setMessage('Upload the PHP script to your HTTPS server, then enter its URL and test the connection.');
    });
  const test = (e: FormEvent) => {
    e.preventDefault();
    const address = url;
    const typed = key.trim();
    void run(async () => {
      setMessage('');
      await invoke('verify_zip_share', { url: address, key: typed });
      if (mounted.current) {
        setKey('');
        setVerified(true);
        setMessage('Server verified. Create Share Link is ready.');
      }
      emitZipShareVerified();
    });
  };

  return tr(
    <div className="zip-share-settings">
      <form className="zip-share-settings-form" onSubmit={test}>
        <h4>Share Links</h4>
        <p>Use your own HTTPS server with PHP 8.1 or later. The script requires writable storage outside the public web root.</p>
        <label>
          PHP script URL
          <input
            type="url"
            required
            placeholder="https://files.example.com/zarvo-zip-share.php"
            value={url}
            disabled={working}
            spellCheck={false}
            onChange={(e) => {
              setUrl(e.target.value);
              setVerified(false);
            }}
          />
        </label>
        <label>
          Upload Key
          <input
            type="password"
            autoComplete="new-password"
            placeholder={verified ? 'Saved upload key' : 'Optional if you downloaded the script here'}
            value={key}
            disabled={working}
            onChange={(e) => {
              setKey(e.target.value);
              setVerified(false);
            }}
          />
        </label>
        <div className="zip-actions">
          <button type="button" disabled={working} onClick={download}>
            <Download size={15} />
            Download PHP Script
          </button>
          <button type="submit" className="primary" disabled={working}>
            <PlugZap size={15} />
            Test Connection
          </button>
        </div>
        {(message || verified) && (
          <p className={message && !verified ? 'zip-share-message' : 'zip-share-message settings-success'} role="status">
            {message || 'Server verified.'}
          </p>
        )}
      </form>
      <section className="share-host-guide" aria-label="Server setup guide">
        <h4>Server setup guide</h4>
        <ol>
          <li>
            <strong>Prepare the host.</strong> Use HTTPS and PHP 8.1 or later. PHP 8.3 or later is recommended. Check the PHP version for the exact domain or subdomain where the script will run.
          </li>
          <li>
            <strong>Prepare private storage.</strong> PHP needs write access outside the public web root. For large files, the host must allow request bodies up to 100 MB.
          </li>
          <li>
            <strong>Download and upload the script.</strong> Click Download PHP Script. In your hosting File Manager, upload it under the selected domain’s document root. Keep the filename and folder capitalization exact.
          </li>
          <li>
            <strong>Verify the full URL.</strong> Paste the HTTPS URL ending in the PHP filename, then click Test Connection. Zarvo PDF remembers the generated Upload Key on this computer.
          </li>
        </ol>
        <p>To update an existing installation, replace the PHP file at the same URL and test the connection again.</p>
      </section>
    </div>,
  );
}
