using System;
using System.Collections;
using TavloEngine;

// Script behaviours whose coroutines and delayed calls log each step through LifeCycleLog.
public class CoroutineScript : MonoBehaviour
{
    public Coroutine m_Shared;
    public AsyncOperation m_Operation;
    public void SetOperation(AsyncOperation operation) { m_Operation = operation; }
    public WWW m_Download;
    public void SetDownload(WWW download) { m_Download = download; }

    static void Log(string step) { LifeCycleLog.Add(step); }

    IEnumerator YieldNull() { Log("null0"); yield return null; Log("null1"); }
    IEnumerator YieldSeconds() { Log("seconds0"); yield return new WaitForSeconds(0.25f); Log("seconds1"); }
    IEnumerator YieldFixed() { Log("fixed0"); yield return new WaitForFixedUpdate(); Log("fixed1"); }
    IEnumerator YieldEndOfFrame() { Log("end0"); yield return new WaitForEndOfFrame(); Log("end1"); }
    IEnumerator YieldOther() { Log("other0"); yield return 5; Log("other1"); }
    IEnumerator YieldNested() { Log("outer0"); yield return Inner(); Log("outer1"); }
    IEnumerator Inner() { Log("inner0"); yield return null; Log("inner1"); }
    IEnumerator YieldNaN() { Log("nan0"); yield return new WaitForSeconds(float.NaN); Log("nan1"); }
    IEnumerator YieldOperation() { Log("op0"); yield return m_Operation; Log("op1"); }
    IEnumerator YieldDownload() { Log("www0"); yield return m_Download; Log("www1"); }
    IEnumerator Nothing() { Log("nothing"); yield break; }
    IEnumerator Timer() { Log("timer0"); yield return new WaitForSeconds(100f); Log("timer1"); }
    IEnumerator Long() { yield return new WaitForSeconds(100f); }
    IEnumerator WaitOnLong() { Log("wait0"); yield return StartCoroutine(Long()); Log("wait1"); }
    IEnumerator WaitOnShared() { Log("shared0"); yield return m_Shared; Log("shared1"); }
    IEnumerator YieldTwice() { Log("twice0"); yield return null; Log("twice1"); yield return null; Log("twice2"); }

    IEnumerator ThrowAtOnce()
    {
        if (m_Shared == null)
            throw new InvalidOperationException("first step");
        yield break;
    }
    IEnumerator YieldThrowing() { Log("outerThrow0"); yield return ThrowAtOnce(); Log("outerThrow1"); }

    public Coroutine StartShared() { m_Shared = StartCoroutine(YieldTwice()); return m_Shared; }
    public IEnumerator YieldNullEnumerator() { return YieldNull(); }
    public Coroutine StartByEnumerator() { return StartCoroutine(YieldNull()); }
    public void StopShared() { StopCoroutine(m_Shared); }

    public static string TryStartNull(MonoBehaviour target)
    {
        try { target.StartCoroutine((string)null); return "started"; }
        catch (NullReferenceException e) { return "NullReferenceException[" + e.Message + "]"; }
    }
    public static string TryStopNull(MonoBehaviour target)
    {
        try { target.StopCoroutine((Coroutine)null); return "stopped"; }
        catch (NullReferenceException e) { return "NullReferenceException[" + e.Message + "]"; }
    }

    IEnumerator ThrowOnSecondStep()
    {
        Log("late0");
        yield return null;
        throw new InvalidOperationException("second step");
    }
    IEnumerator ThrowFromCurrent() { return new ThrowingCurrent(); }
    IEnumerator StructSteps() { return new StructEnumerator(); }

    void Ping() { Log("ping"); }
    void Pong() { Log("pong"); }

    public string TryInvoke(string name, float time, float rate)
    {
        try { InvokeRepeating(name, time, rate); return "scheduled"; }
        catch (TavloException e) { return "TavloException[" + e.Message + "]"; }
    }
}

// An enumerator with more to give whose current value cannot be read.
public class ThrowingCurrent : IEnumerator
{
    public bool MoveNext() { LifeCycleLog.Add("current0"); return true; }
    public object Current { get { throw new InvalidOperationException("current failed"); } }
    public void Reset() {}
}

// An enumerator that is a value: stepped through its boxed copy, it yields null twice.
public struct StructEnumerator : IEnumerator
{
    int m_Step;
    public bool MoveNext() { LifeCycleLog.Add("struct" + m_Step); return m_Step++ < 2; }
    public object Current { get { return null; } }
    public void Reset() { m_Step = 0; }
}

public class CoroutineStart : MonoBehaviour
{
    IEnumerator Start() { LifeCycleLog.Add("start0"); yield return null; LifeCycleLog.Add("start1"); }
}

// A coroutine that yields null for ever, counting its steps (for the coroutine benchmark).
public class CoroutineLoopScript : MonoBehaviour
{
    public static int s_Steps;
    public static int Steps() { return s_Steps; }
    IEnumerator Loop() { while (true) { ++s_Steps; yield return null; } }
    public IEnumerator MakeLoop() { return Loop(); }
}
