// One browser participant for tst_interop_browser: joins with the SDK at the query's "sdk", publishes
// the fake microphone and camera, and reports what it receives as console lines the test parses:
//   ORVELL joined identity=<me>
//   ORVELL subscribed kind=<audio|video> identity=<who>
//   ORVELL audio identity=<who> rms=<dBFS>        (every second, per received audio track)
//   ORVELL video identity=<who> width=<w> height=<h> (every second, per received video track)
//   ORVELL published kind=<audio|video>
//   ORVELL error what=<text> / ORVELL disconnected reason=<n>
'use strict';

const params = new URLSearchParams(location.search);

function report(event, fields) {
  const parts = ['ORVELL', event];
  for (const [key, value] of Object.entries(fields || {}))
    parts.push(key + '=' + String(value).replace(/\s+/g, '_'));
  console.log(parts.join(' '));
}

function fail(what, error) {
  report('error', {what: what + ':' + (error && error.message ? error.message : error)});
}

window.addEventListener('error', (e) => fail('page', e.message));
window.addEventListener('unhandledrejection', (e) => fail('promise', e.reason));

const received = [];  // {kind, identity, probe}
let audioContext = null;

function audioProbe(track) {
  audioContext = audioContext || new AudioContext();
  // A remote track only flows once some element plays it; the element itself stays silent.
  const element = track.attach();
  element.muted = true;
  document.getElementById('media').appendChild(element);
  const source = audioContext.createMediaStreamSource(new MediaStream([track.mediaStreamTrack]));
  const analyser = audioContext.createAnalyser();
  analyser.fftSize = 2048;
  source.connect(analyser);
  const samples = new Float32Array(analyser.fftSize);
  return () => {
    analyser.getFloatTimeDomainData(samples);
    let sum = 0;
    for (const s of samples)
      sum += s * s;
    const rms = Math.sqrt(sum / samples.length);
    return {rms: rms > 0 ? (20 * Math.log10(rms)).toFixed(1) : -200};
  };
}

function videoProbe(track) {
  const element = track.attach();
  element.muted = true;
  element.autoplay = true;
  document.getElementById('media').appendChild(element);
  return () => ({width: element.videoWidth, height: element.videoHeight});
}

function sample() {
  if (audioContext && audioContext.state !== 'running')
    audioContext.resume().catch(() => {});
  for (const r of received)
    report(r.kind, Object.assign({identity: r.identity}, r.probe()));
}

async function main() {
  const sdk = params.get('sdk');
  if (sdk) {
    await new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = sdk;
      script.onload = resolve;
      script.onerror = () => reject(new Error('cannot load ' + sdk));
      document.head.appendChild(script);
    });
  }
  const LK = window.LivekitClient;
  const room = new LK.Room({
    adaptiveStream: false,
    dynacast: false,
    // The classic path: one connection to publish, one to receive.
    singlePeerConnection: false,
    publishDefaults: {simulcast: false, red: false, dtx: false, videoCodec: 'vp8'},
    videoCaptureDefaults: {resolution: {width: 320, height: 240, frameRate: 15}},
  });
  room.on(LK.RoomEvent.TrackSubscribed, (track, publication, participant) => {
    const kind = track.kind;
    report('subscribed', {kind, identity: participant.identity});
    received.push({kind, identity: participant.identity,
                   probe: kind === 'audio' ? audioProbe(track) : videoProbe(track)});
  });
  room.on(LK.RoomEvent.TrackUnsubscribed, (track, publication, participant) => {
    report('unsubscribed', {kind: track.kind, identity: participant.identity});
  });
  room.on(LK.RoomEvent.LocalTrackPublished, (publication) => {
    report('published', {kind: publication.kind});
  });
  room.on(LK.RoomEvent.Disconnected, (reason) => report('disconnected', {reason}));
  room.on(LK.RoomEvent.Reconnecting, () => report('reconnecting'));
  room.on(LK.RoomEvent.MediaDevicesError, (e) => fail('devices', e));
  setInterval(sample, 1000);

  await room.connect(params.get('url'), params.get('token'), {autoSubscribe: true});
  report('joined', {identity: room.localParticipant.identity, sdk: LK.version});
  await room.localParticipant.enableCameraAndMicrophone();
}

main().catch((e) => fail('main', e));
